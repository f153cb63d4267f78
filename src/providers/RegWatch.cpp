/*
 * Keeps one watch per REGISTRY item over the settings store and turns its changes into text the
 * provider can read. Add and SetKey split a key into root and path, then Arm opens it either as a
 * directory, whose printed content is kept, or as a value under its parent directory. One monitor,
 * made on the first Arm, reports changes by watch id. The report is posted to the main thread,
 * where Changed re-reads the store and, on a difference, OnNotify stores the text under the mutex
 * for DataOf to read from any thread.
 */
#include "providers/RegWatch.h"

#include "core/Logging.h"
#include "core/MainThread.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"
#include "engine/UserVariables.h"

namespace {

// The value of a watched setting as the item shows it: missing and binary null, types the
// registry items do not read the "unknown" text.
Variant WatchedValue(const TRegistryKeys &keys, const QString &dir, const QString &name)
{
    // No key and no readable value both end as null.
    const std::optional<QString> key = keys.FindValue(dir, name);
    const std::optional<TSettingValue> value = key ? keys.Read(*key) : std::nullopt;
    if (!value)
        return Variant::null();
    switch (value->Kind) {
    case TSettingKind::String:
    case TSettingKind::Dword:
        return value->Value;
    case TSettingKind::Binary:
        return Variant::null();
    // Any other kind of setting shows the unknown text, not null.
    default:
        return Variant(TextStrings()->unknown);
    }
}

// The values of a directory (and of its subdirectories when `tree`), one "path=value" line
// each.
void AppendContent(const TSettingsStore &store, const QString &dir, bool tree, QString &out)
{
    // Names ending in '/' are subdirectories, entered only when tree is set. Each line carries its
    // full path, so equal names in two directories still differ; an unreadable value prints an
    // empty right side.
    for (const QString &name : store.List(dir)) {
        if (name.endsWith(QLatin1Char('/'))) {
            if (tree)
                AppendContent(store, dir + name, tree, out);
            continue;
        }
        const std::optional<TSettingValue> v = store.Read(dir + name);
        out += dir + name + QLatin1Char('=') + (v ? v->Printed : QString()) + QLatin1Char('\n');
    }
}

QString Content(const TSettingsStore &store, const QString &dir, bool tree)
{
    QString out;
    AppendContent(store, dir, tree, out);
    return out;
}

} // namespace

QString TRegWatchItem::GetKey() const
{
    // Without a root, FKey already holds the whole text that was given.
    if (FRootKey == TRegRoot::None)
        return FKey;
    return RegistryRootName(FRootKey) + QLatin1Char('\\') + FKey;
}

TRegWatchItems::~TRegWatchItems()
{
    StopMonitor();
}

void TRegWatchItems::Add(const QString &name, const QString &key, bool watchTree, quint32 crc32, int wow)
{
    TRegWatchItem item;
    item.FName = name;
    item.FWatchTree = watchTree;
    item.FCrc32 = crc32;
    item.Fwow = wow; // there is one view of the store: accepted and not used
    // Split at the first backslash: "a\b\c" gives root name "a" and path "b\c"; a key with no
    // backslash is all root name and has an empty path.
    const qsizetype cut = key.indexOf(QLatin1Char('\\'));
    item.FRootKey = RegistryRootFromName(cut < 0 ? key : key.left(cut));
    item.FKey = cut < 0 ? QString() : key.mid(cut + 1);
    // An unknown root keeps the full key text, shows "<error>" as updated data and is never armed.
    if (item.FRootKey == TRegRoot::None) {
        item.FKey = key;
        item.FData = QStringLiteral("<error>");
        item.FUpdated = true;
    }
    {
        std::lock_guard lock(m_mutex);
        m_items << item;
    }
    // Arm reaches OnNotify, which takes m_mutex, so it must run outside the lock; it arms the
    // stored element so its WatchId and Dir stay in the list.
    if (m_items.last().FRootKey != TRegRoot::None)
        Arm(m_items.last());
}

void TRegWatchItems::Clear()
{
    {
        std::lock_guard lock(m_mutex);
        // Once the items are gone, a report already posted for an old id finds no item and does
        // nothing. m_nextWatchId is not reset, so new ids never match old ones.
        while (!m_items.isEmpty())
            m_items.removeLast();
    }
    StopMonitor();
}

const TRegWatchItem *TRegWatchItems::GetItem(int index) const
{
    // The pointer aims into m_items and holds only until the list changes.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return &m_items.at(index);
}

void TRegWatchItems::SetKey(int index, const QString &key)
{
    if (index < 0 || index >= m_items.size())
        return;
    TRegWatchItem &item = m_items[index];
    // The old watch stops before the fields change; the reset runs under the lock because DataOf
    // may read at the same time.
    Disarm(item);
    const qsizetype cut = key.indexOf(QLatin1Char('\\'));
    {
        std::lock_guard lock(m_mutex);
        item.FRootKey = RegistryRootFromName(cut < 0 ? key : key.left(cut));
        item.FKey = cut < 0 ? QString() : key.mid(cut + 1);
        item.FUpdated = false;
        item.FData.clear();
        item.FDataTime.clear();
        item.FLastItemValue = Variant();
        item.FLastItemTime = 0;
        if (item.FRootKey == TRegRoot::None) {
            item.FKey = key;
            item.FData = QStringLiteral("<error>");
            item.FUpdated = true;
        }
    }
    if (item.FRootKey != TRegRoot::None)
        Arm(item);
}

void TRegWatchItems::Arm(TRegWatchItem &item)
{
    const TSettingsStore store;
    const TRegistryKeys keys(store);
    item.Dir.clear();
    item.ValueName.clear();
    if (const std::optional<QString> dir = keys.OpenKey(item.FRootKey, item.FKey)) {
        item.Dir = *dir;
        // The starting content is kept so the first report compares against it and shows no
        // change.
        item.LastContent = Content(store, item.Dir, item.FWatchTree);
    } else {
        // Not a directory: the last part is taken as a value name, so "a\b\c" watches value "c" in
        // the directory of "a\b".
        const qsizetype cut = item.FKey.lastIndexOf(QLatin1Char('\\'));
        const std::optional<QString> parent = keys.OpenKey(item.FRootKey, cut < 0 ? QString() : item.FKey.left(cut));
        if (!parent)
            return; // neither key nor value: nothing to watch
        item.Dir = *parent;
        item.ValueName = item.FKey.mid(cut + 1);
    }
    if (!m_monitor) {
        // The callback runs on the monitor thread; it only posts the id to the main thread and
        // reaches the list through RegWatchItems().
        m_monitor = std::make_unique<TSettingsMonitor>(
            [](quint64 id) { RunOnMainThread([id] { RegWatchItems().Changed(id); }); }, m_monitorConfig);
    }
    // Ids only grow, so 0 stays free to mean nothing is watched.
    item.WatchId = m_nextWatchId++;
    // A watched value is read at once.
    if (!item.ValueName.isEmpty())
        Changed(item.WatchId);
    m_monitor->Watch(item.WatchId, item.Dir);
}

void TRegWatchItems::Disarm(TRegWatchItem &item)
{
    // Zeroing WatchId makes Changed skip the item from then on.
    if (item.WatchId != 0 && m_monitor)
        m_monitor->Unwatch(item.WatchId);
    item.WatchId = 0;
}

void TRegWatchItems::Changed(quint64 watchId)
{
    // Only the first item with the id is handled. A key watch reports only when its printed values
    // differ, so a write that leaves them the same stays silent.
    for (TRegWatchItem &item : m_items) {
        if (item.WatchId != watchId || watchId == 0)
            continue;
        const TSettingsStore store;
        if (item.ValueName.isEmpty()) {
            const QString content = Content(store, item.Dir, item.FWatchTree);
            if (content == item.LastContent)
                return;
            item.LastContent = content;
        } else {
            const Variant value = WatchedValue(TRegistryKeys(store), item.Dir, item.ValueName);
            if (value == item.FLastItemValue)
                return;
            item.FLastItemValue = value;
            item.FLastItemTime = NowDateTime();
        }
        OnNotify(item);
        return;
    }
}

void TRegWatchItems::OnNotify(TRegWatchItem &item)
{
    // A watched key stores no value: its data stays empty.
    const QString data = item.ValueName.isEmpty() ? QString() : item.FLastItemValue.toString();
    // The time is the moment Changed saw the new value, formatted as text.
    const QString time = item.ValueName.isEmpty() ? QString() : Variant::fromDateTime(item.FLastItemTime).toString();
    {
        std::lock_guard lock(m_mutex);
        item.FData = data;
        item.FDataTime = time;
        item.FUpdated = true;
    }
    WriteLog(QStringLiteral("TRegWatchItem.OnNotify"), item.FName + QLatin1Char(' ') + data + QLatin1Char(' ') + time, logData);
}

std::optional<TRegWatchData> TRegWatchItems::DataOf(quint32 crc32) const
{
    std::lock_guard lock(m_mutex);
    for (const TRegWatchItem &item : m_items) {
        if (item.FCrc32 == crc32)
            return TRegWatchData{item.FData, item.FDataTime};
    }
    return std::nullopt;
}

QString TRegWatchItems::MonitorSource() const
{
    return m_monitor ? m_monitor->SourceName() : QString();
}

void TRegWatchItems::StopMonitor()
{
    if (!m_monitor)
        return;
    m_monitor->Stop();
    m_monitor.reset();
}

TRegWatchItems &RegWatchItems()
{
    static TRegWatchItems items;
    return items;
}

void EnableRegistryWatches()
{
    TRegWatchItems &watches = RegWatchItems();
    watches.Clear();
    for (TConfigItem &item : ConfigItems()) {
        if (item.ID != QLatin1String("REGISTRY") || !item.Active)
            continue;
        const QString key = ReplaceUserVariables(OptionText(item, QStringLiteral("key")));
        // The tree option counts only when its text is exactly "1".
        const bool tree = OptionText(item, QStringLiteral("tree"), QStringLiteral("0")) == QLatin1String("1");
        watches.Add(OptionText(item, QStringLiteral("text")), key, tree, item.Crc32, OptionInt(item, QStringLiteral("wow"), 0));
        // Items that hide when they have no result are set to hidden state 2.
        if (item.HideNoResult)
            item.Hidden = 2;
    }
}

void RefreshRegistryWatchKeys()
{
    TRegWatchItems &watches = RegWatchItems();
    if (watches.Count() == 0)
        return;
    const TConfigArray &items = ConfigItems();
    // For each active REGISTRY item, matching watches follow its newly expanded key when it
    // differs regardless of case. A watch with an unknown root keeps its full key in FKey, so it
    // compares equal and is not re-armed each update.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        const TConfigItem &item = items.at(i);
        if (item.ID != QLatin1String("REGISTRY") || !item.Active)
            continue;
        const QString key = ReplaceUserVariables(OptionText(item, QStringLiteral("key")));
        for (int w = 0; w < watches.Count(); ++w) {
            const TRegWatchItem *watch = watches.GetItem(w);
            if (watch->FCrc32 == item.Crc32 && watch->GetKey().compare(key, Qt::CaseInsensitive) != 0)
                watches.SetKey(w, key);
        }
    }
}

void StopRegistryWatches()
{
    RegWatchItems().Clear();
}
