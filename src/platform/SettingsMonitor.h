#pragma once

// Change notification for paths of the settings store (platform/SettingsStore.h), served by one
// background thread. With a session bus the store's client reports the writes of the settings
// service; without one, inotify reports every replacement of the user's settings file, and
// the caller re-reads and compares to tell whether its path changed.

#include <QString>

#include <functional>
#include <memory>

class TSettingsMonitor
{
public:
    enum class TSource {
        Automatic, // the session bus when there is one, else the settings file
        File,      // the settings file only
    };
    struct TConfig
    {
        TSource source = TSource::Automatic;
        // The file watched without a bus; empty: UserSettingsFile().
        QString settingsFile;
    };
    // Runs on the monitor thread when something under a watch's path may have changed, and once
    // when a watch is in place (so that a change made while it was being set up is not lost).
    // It may wait for the main thread.
    using TChanged = std::function<void(quint64 watchId)>;

    explicit TSettingsMonitor(TChanged changed);
    TSettingsMonitor(TChanged changed, TConfig config);
    // Stop(DefaultStopWaitMs).
    ~TSettingsMonitor();
    TSettingsMonitor(const TSettingsMonitor &) = delete;
    TSettingsMonitor &operator=(const TSettingsMonitor &) = delete;

    // Watches a directory ("/a/b/", with everything below it) or a key ("/a/b/c"); ids are
    // the caller's. Returns at once: the thread sets the watch up.
    void Watch(quint64 watchId, const QString &path);
    void Unwatch(quint64 watchId);

    // Tells the thread to stop. Waits up to `waitMs` for it to end, but not at all while it is
    // inside a TChanged call (which may be waiting for the caller's thread): the thread then
    // ends by itself once the call returns and makes no further calls. True when it has ended.
    bool Stop(int waitMs = DefaultStopWaitMs);

    // "bus" or "file" once the thread has chosen; empty before.
    QString SourceName() const;

    static constexpr int DefaultStopWaitMs = 1000;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
