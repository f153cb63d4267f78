/*
 * Watches settings paths for changes on a detached thread that runs its own GLib main context.
 * Callers queue watch and unwatch commands under a mutex and wake the context; the thread applies
 * them and reports ids through the change callback. Changes come from the dconf client over the
 * session bus when the source is automatic and a bus is reachable; otherwise they come from
 * inotify on the settings file's folder, which reports every watched id. Object and thread share
 * the state through a shared_ptr, so the thread can outlive the monitor.
 */
#include "platform/SettingsMonitor.h"

#include "core/Logging.h"
#include "platform/SettingsStore.h"

#include <QByteArray>
#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#undef signals
#include <dconf.h>
#include <glib-unix.h>

namespace {

// One queued request: with watch set it binds path to id, otherwise it removes id's watch.
struct TCommand
{
    bool watch = true;
    quint64 id = 0;
    QString path;
};

// The session bus when its address is known and a connection to it opens; null otherwise.
// Without an address GLib would fall back to starting a bus of its own for an X display: never
// here. The connection is the process's shared one, which the dconf client uses too: by
// default its loss ends the process. Holding it while the monitor runs keeps that one
// connection (GLib keeps it only while someone holds it) with its loss ending change
// notification only.
GDBusConnection *SessionBus()
{
    // Without the variable, the bus counts as known only if the runtime-dir "bus" entry exists and
    // is a socket.
    bool known = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
    if (!known) {
        struct stat st;
        const QByteArray socket = QByteArray(g_get_user_runtime_dir()) + "/bus";
        known = ::stat(socket.constData(), &st) == 0 && S_ISSOCK(st.st_mode);
    }
    if (!known)
        return nullptr;
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    return bus;
}

} // namespace

// changed, config and context are set before the thread starts; commands, stopping, inCall,
// finished and source are guarded by mutex.
struct TSettingsMonitor::State
{
    TChanged changed;
    TConfig config;
    GMainContext *context = nullptr;

    std::mutex mutex;
    std::condition_variable ended;
    std::vector<TCommand> commands;
    bool stopping = false;
    bool inCall = false;
    bool finished = false;
    QString source;

    // Monitor thread only.
    std::map<quint64, QString> watches;
    DConfClient *client = nullptr;
    int inotifyFd = -1;
    int dirWatch = -1;
    int parentWatch = -1;

    // The context is released with the last owner, monitor or thread.
    ~State()
    {
        if (context)
            g_main_context_unref(context);
    }

    // Calls `changed` unless the monitor is stopping; marks the call so that Stop never waits
    // on it.
    void Report(quint64 id)
    {
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return;
            // changed runs with the lock released, so it may call Watch or Unwatch without
            // deadlock.
            inCall = true;
        }
        changed(id);
        std::lock_guard lock(mutex);
        inCall = false;
    }

    // Reports every watched id, in ascending id order.
    void ReportAll()
    {
        std::vector<quint64> ids;
        for (const auto &w : watches)
            ids.push_back(w.first);
        for (quint64 id : ids)
            Report(id);
    }

    void ReportPath(const QString &changedPath)
    {
        // E.g. a write to /org/app/theme reports a watch on /org/app/, and a reset of /org/
        // reports it too.
        std::vector<quint64> ids;
        for (const auto &w : watches) {
            // A write below the watched path, or a reset of a directory above it.
            if (changedPath.startsWith(w.second) || (changedPath.endsWith(QLatin1Char('/')) && w.second.startsWith(changedPath)))
                ids.push_back(w.first);
        }
        for (quint64 id : ids)
            Report(id);
    }

    // Runs on the monitor thread; changes are relative to prefix, and an empty list means the
    // prefix itself changed.
    static void OnClientChanged(DConfClient *, const gchar *prefix, const gchar *const *changes, const gchar *, gpointer data)
    {
        auto *self = static_cast<State *>(data);
        const QString base = QString::fromUtf8(prefix);
        if (!changes || !changes[0]) {
            self->ReportPath(base);
            return;
        }
        for (int i = 0; changes[i]; ++i)
            self->ReportPath(base + QString::fromUtf8(changes[i]));
    }

    // When the folder is missing, dirWatch stays -1 and, once only, its parent is watched instead.
    void WatchSettingsDir()
    {
        const QFileInfo file(config.settingsFile);
        const QByteArray dir = QFile::encodeName(file.absolutePath());
        dirWatch = inotify_add_watch(inotifyFd, dir.constData(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF);
        if (dirWatch < 0 && parentWatch < 0) {
            // The folder appears with the first setting written: watch its parent for it.
            const QByteArray parent = QFile::encodeName(QFileInfo(file.absolutePath()).absolutePath());
            parentWatch = inotify_add_watch(inotifyFd, parent.constData(), IN_CREATE | IN_MOVED_TO);
        }
    }

    static gboolean OnInotify(gint fd, GIOCondition, gpointer data)
    {
        auto *self = static_cast<State *>(data);
        alignas(inotify_event) char buffer[4096];
        const QFileInfo file(self->config.settingsFile);
        const QByteArray fileName = QFile::encodeName(file.fileName());
        const QByteArray dirName = QFile::encodeName(QFileInfo(file.absolutePath()).fileName());
        bool changed = false;
        bool rewatch = false;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // The descriptor is non-blocking, so reading stops once no events remain.
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
                const QByteArray name = e->len ? QByteArray(e->name) : QByteArray();
                // IN_IGNORED follows the removal of a watch, so the folder watch is dropped and
                // set up again; the folder appearing in the parent both rewatches and reports.
                if (e->wd == self->dirWatch && (e->mask & (IN_DELETE_SELF | IN_IGNORED))) {
                    self->dirWatch = -1;
                    rewatch = true;
                } else if (e->wd == self->dirWatch && name == fileName) {
                    changed = true;
                } else if (e->wd == self->parentWatch && name == dirName) {
                    rewatch = true;
                    changed = true;
                }
                // Each event is its header followed by len bytes of name.
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        if (rewatch && self->dirWatch < 0)
            self->WatchSettingsDir();
        if (changed)
            self->ReportAll();
        return G_SOURCE_CONTINUE;
    }

    // Unwatching an unknown id does nothing; a watch on a path dconf rejects is ignored, and an
    // accepted one is reported once right away.
    void Apply(const TCommand &c)
    {
        if (!c.watch) {
            const auto found = watches.find(c.id);
            if (found == watches.end())
                return;
            if (client)
                dconf_client_unwatch_sync(client, found->second.toUtf8().constData());
            watches.erase(found);
            return;
        }
        const QByteArray path = c.path.toUtf8();
        if (!dconf_is_path(path.constData(), nullptr))
            return;
        watches[c.id] = c.path;
        if (client)
            dconf_client_watch_sync(client, path.constData());
        Report(c.id);
    }

    void Run()
    {
        g_main_context_push_thread_default(context);
        // Only the automatic source tries the bus; if inotify cannot start, nothing beyond the
        // first report per watch arrives.
        GDBusConnection *sessionBus = config.source == TSource::Automatic ? SessionBus() : nullptr;
        const bool bus = sessionBus != nullptr;
        GSource *fileSource = nullptr;
        if (bus) {
            client = dconf_client_new();
            g_signal_connect(client, "changed", G_CALLBACK(OnClientChanged), this);
        } else {
            inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (inotifyFd >= 0) {
                WatchSettingsDir();
                fileSource = g_unix_fd_source_new(inotifyFd, G_IO_IN);
                g_source_set_callback(fileSource, G_SOURCE_FUNC(OnInotify), this, nullptr);
                g_source_attach(fileSource, context);
            }
        }
        WriteLog(QStringLiteral("TSettingsMonitor"),
                 bus ? QStringLiteral("Changes come from the session bus") : QStringLiteral("Changes come from the file ") + config.settingsFile,
                 logDebug);
        {
            std::lock_guard lock(mutex);
            source = bus ? QStringLiteral("bus") : QStringLiteral("file");
        }
        // Each round takes the whole queue under the lock and applies it outside; only an empty
        // round blocks in the context, which Watch, Unwatch and Stop wake.
        for (;;) {
            std::vector<TCommand> pending;
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    break;
                pending.swap(commands);
            }
            for (const TCommand &c : pending)
                Apply(c);
            if (pending.empty())
                g_main_context_iteration(context, TRUE);
        }
        if (client) {
            // Dropped without waiting for replies, since the thread is ending.
            for (const auto &w : watches)
                dconf_client_unwatch_fast(client, w.second.toUtf8().constData());
            g_signal_handlers_disconnect_by_data(client, this);
            g_object_unref(client);
            client = nullptr;
        }
        if (sessionBus)
            g_object_unref(sessionBus);
        if (fileSource) {
            g_source_destroy(fileSource);
            g_source_unref(fileSource);
        }
        if (inotifyFd >= 0)
            ::close(inotifyFd);
        // Whatever the client left queued on the context goes with it.
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_context_pop_thread_default(context);
        // finished is set last and under the lock, so a Stop waiting on ended sees it.
        std::lock_guard lock(mutex);
        finished = true;
        ended.notify_all();
    }
};

TSettingsMonitor::TSettingsMonitor(TChanged changed) : TSettingsMonitor(std::move(changed), TConfig()) {}

// An empty settings file name falls back to the user's settings file; the thread holds its own
// reference to the state.
TSettingsMonitor::TSettingsMonitor(TChanged changed, TConfig config) : m_state(std::make_shared<State>())
{
    m_state->changed = std::move(changed);
    m_state->config = std::move(config);
    if (m_state->config.settingsFile.isEmpty())
        m_state->config.settingsFile = UserSettingsFile();
    m_state->context = g_main_context_new();
    std::thread([state = m_state] { state->Run(); }).detach();
}

TSettingsMonitor::~TSettingsMonitor()
{
    Stop();
}

// Only queues the command; it takes effect, and is first reported, on the monitor thread.
void TSettingsMonitor::Watch(quint64 watchId, const QString &path)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->commands.push_back({true, watchId, path});
    }
    g_main_context_wakeup(m_state->context);
}

void TSettingsMonitor::Unwatch(quint64 watchId)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->commands.push_back({false, watchId, QString()});
    }
    g_main_context_wakeup(m_state->context);
}

// Returns whether the thread has finished. While changed is running, it returns at once with the
// current flag, so a Stop made from inside changed never waits on its own thread; otherwise it
// waits up to waitMs. Once stopping is set, no new changed call starts.
bool TSettingsMonitor::Stop(int waitMs)
{
    std::unique_lock lock(m_state->mutex);
    m_state->stopping = true;
    g_main_context_wakeup(m_state->context);
    if (m_state->inCall)
        return m_state->finished;
    return m_state->ended.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return m_state->finished; });
}

// Empty until the thread has chosen its source, then "bus" or "file".
QString TSettingsMonitor::SourceName() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->source;
}
