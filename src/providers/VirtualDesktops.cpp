#include "providers/VirtualDesktops.h"

#include "core/Logging.h"
#include "core/OptionStore.h"

#include <stdexcept>

namespace {

// As many desktops as the item ever lists; a larger count is a fault of the window manager.
constexpr quint32 kMaxDesktops = 100;

void CheckCount(const TVirtualDesktops &d)
{
    if (d.Count > kMaxDesktops)
        throw std::length_error(QStringLiteral("The window manager names %1 virtual desktops, more than %2")
                                    .arg(d.Count)
                                    .arg(kMaxDesktops)
                                    .toStdString());
}

void SetTitles(TConfigItem &item)
{
    item.RawData.RawValues.clear();
    SetStringArray(item.RawData.Titles, {QStringLiteral("name"), QStringLiteral("guid")});
}

std::optional<TVirtualDesktops> ReadLogged(const QString &method)
{
    WriteLog(method, QString(), logDebug);
    QString error;
    std::optional<TVirtualDesktops> d = ReadVirtualDesktops(QString(), &error);
    if (!d)
        WriteLog(method, error, logDebug);
    else
        WriteLog(method, QStringLiteral("_NET_NUMBER_OF_DESKTOPS=%1").arg(d->Count), logDebug);
    return d;
}

} // namespace

QString DesktopGuidText(quint32 number)
{
    return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(number, 12, 16, QLatin1Char('0')).toUpper();
}

QString DesktopName(const TVirtualDesktops &d, quint32 number)
{
    const QString name = number >= 1 ? d.Names.value(qsizetype(number) - 1) : QString();
    return name.isEmpty() ? QStringLiteral("Desktop %1").arg(number) : name;
}

void CollectVirtualDesktops(TConfigItem &item, const std::optional<TVirtualDesktops> &desktops)
{
    const QString method = QStringLiteral("GetVirtualDesktops");
    SetTitles(item);
    if (!desktops)
        return;
    CheckCount(*desktops);
    for (quint32 n = 1; n <= desktops->Count; ++n) {
        const QString guid = DesktopGuidText(n);
        const QString name = DesktopName(*desktops, n);
        WriteLog(method, guid + QLatin1Char('=') + name, logDebug);
        SetDataArray(item.RawData.RawValues, {Variant(name), Variant(guid)}, true);
    }
}

void CollectCurrentVirtualDesktop(TConfigItem &item, const std::optional<TVirtualDesktops> &desktops)
{
    const QString method = QStringLiteral("GetCurrentVirtualDesktop");
    SetTitles(item);
    if (!desktops || desktops->Count == 0)
        return;
    CheckCount(*desktops);
    // Without a current desktop the window manager names (or one out of range) the first
    // desktop stands in, as the desktop list's first entry.
    quint32 number = 1;
    if (desktops->Current && *desktops->Current < desktops->Count)
        number = *desktops->Current + 1;
    else
        WriteLog(method, QStringLiteral("No valid _NET_CURRENT_DESKTOP; the first desktop is taken"), logDebug);
    const QString guid = DesktopGuidText(number);
    const QString name = DesktopName(*desktops, number);
    WriteLog(method, QStringLiteral("CurrentVirtualDesktopID=") + guid + QLatin1Char('=') + name, logDebug);
    SetDataArray(item.RawData.RawValues, {Variant(name), Variant(guid)}, false);
}

void GetVirtualDesktops(PConfigItem pItem)
{
    if (!pItem)
        return;
    CollectVirtualDesktops(*pItem, ReadLogged(QStringLiteral("GetVirtualDesktops")));
}

void GetCurrentVirtualDesktop(PConfigItem pItem)
{
    if (!pItem)
        return;
    CollectCurrentVirtualDesktop(*pItem, ReadLogged(QStringLiteral("GetCurrentVirtualDesktop")));
}
