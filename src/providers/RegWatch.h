#pragma once

// The watch list of the REGISTRY items: one watch per item, rebuilt at every load, kept up to
// date by change notification from the settings store (platform/SettingsMonitor.h). One
// monitor thread serves every watch; what it reports is read and stored on the main thread,
// through the one hand-off (RunOnMainThread). The REGISTRY provider reads the stored data
// from any thread.

#include "core/DateTime.h"
#include "core/Variant.h"
#include "engine/WatchControl.h"
#include "platform/SettingsMonitor.h"
#include "providers/RegistryPaths.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

struct TRegWatchItem
{
    QString FName;                      // the item's label
    TRegRoot FRootKey = TRegRoot::None; // None: the key named no root
    QString FKey;                       // the path below the root
    bool FUpdated = false;
    QString FData;     // the last value as text
    QString FDataTime; // when it was first read or last changed, as text
    bool FWatchTree = false;
    quint32 FCrc32 = 0;
    int Fwow = 0;

    // What is watched: the store directory, and the value name in it (empty for a key).
    quint64 WatchId = 0; // 0: nothing is watched
    QString Dir;
    QString ValueName;
    Variant FLastItemValue;
    TDateTime FLastItemTime = 0;
    QString LastContent; // a watched key's values, to tell a change from a write elsewhere

    // The long lower-case root name and its backslash, then FKey (FKey alone without a root).
    QString GetKey() const;
};

struct TRegWatchData
{
    QString Data;
    QString DataTime;
};

class TRegWatchItems
{
public:
    TRegWatchItems() = default;
    ~TRegWatchItems();

    // Main thread.
    void Add(const QString &name, const QString &key, bool watchTree, quint32 crc32, int wow);
    // Stops every watch and forgets the items, last first.
    void Clear();
    int Count() const { return int(m_items.size()); }
    const TRegWatchItem *GetItem(int index) const;
    // Points a watch at another key (root included): the old watch stops, one on the new key
    // starts, and what was shown for the old key is forgotten.
    void SetKey(int index, const QString &key);
    // A report of the monitor: re-reads what watch `watchId` watches and, when it changed,
    // stores it and notifies.
    void Changed(quint64 watchId);

    // Any thread: the data of the first watch of the item with this Crc32.
    std::optional<TRegWatchData> DataOf(quint32 crc32) const;

    // Where change notification comes from (tests point it at a file of their own).
    void SetMonitorConfig(const TSettingsMonitor::TConfig &config) { m_monitorConfig = config; }
    // "bus", "file", or empty when no monitor runs.
    QString MonitorSource() const;

private:
    void Arm(TRegWatchItem &item);
    void Disarm(TRegWatchItem &item);
    void OnNotify(TRegWatchItem &item);
    void StopMonitor();

    mutable std::mutex m_mutex; // guards what DataOf reads against the main thread's writes
    QList<TRegWatchItem> m_items;
    std::unique_ptr<TSettingsMonitor> m_monitor;
    TSettingsMonitor::TConfig m_monitorConfig;
    quint64 m_nextWatchId = 1;
};

// The process's watch list.
TRegWatchItems &RegWatchItems();

// At every load, after the items are built: the watch list anew from the active REGISTRY
// items (their keys with user variables expanded). Main thread.
void EnableRegistryWatches();
// Each display update: watches whose item's expanded key changed follow the new key. Main
// thread.
void RefreshRegistryWatchKeys();
// At exit: every watch stops.
void StopRegistryWatches();

// The watch list as the program cycle drives it.
class TRegistryWatches : public TWatchControl
{
public:
    void EnableWatches() override { EnableRegistryWatches(); }
    void RefreshWatchKeys() override { RefreshRegistryWatchKeys(); }
    void StopWatches() override { StopRegistryWatches(); }
};
