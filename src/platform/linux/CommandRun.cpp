/*
 * Runs one program with stdin from /dev/null and stdout and stderr merged into a single pipe,
 * collecting output up to a limit while it polls for exit, a time limit and a stop callback. Each
 * child is spawned as the leader of its own process group. Its pid goes into a shared set guarded
 * by one mutex, so EndRunningCommands can kill every group still running and refuse later starts.
 * RunCommand removes its pid from the set once the child has been reaped.
 */
#include "platform/CommandRun.h"

#include "core/Ticks.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Process groups started and not yet reaped; once ended is set, no new command starts.
struct TRunning
{
    std::mutex mutex;
    std::set<pid_t> groups;
    bool ended = false;
};

TRunning &Running()
{
    // A function-local static, so it is built on first use with thread-safe initialisation.
    static TRunning r;
    return r;
}

// Pairs init and destroy of the spawn file actions and attributes, so every return path of
// RunCommand frees them.
class TSpawnSetup
{
public:
    TSpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~TSpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
};

// Reads what the pipe holds now; false at its end.
bool Drain(int fd, TCommandResult &result, qint64 limit)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            // Bytes beyond the limit are still read and then dropped, with OutputCut set, so the
            // child never stalls on a full pipe; e.g. limit 100, 80 held and 50 read keeps 20.
            const qint64 room = qMax<qint64>(0, limit - result.Output.size());
            if (n > room)
                result.OutputCut = true;
            result.Output.append(buf, qMin<qint64>(n, room));
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        // Only an empty non-blocking pipe keeps it counted as open; any other read error is
        // treated like its end.
        return errno == EAGAIN || errno == EWOULDBLOCK ? true : false;
    }
}

// Shell-style: a normal exit gives its status, death by a signal gives 128 plus the signal number
// (SIGKILL, 9, gives 137), and anything else gives 0.
int ExitCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 0;
}

} // namespace

TCommandResult RunCommand(const TCommandRequest &request)
{
    TCommandResult result;
    const QByteArray program = QFile::encodeName(request.Program);
    // An empty program name fails as if the file were missing, before any pipe is made.
    if (program.isEmpty()) {
        result.StartError = ENOENT;
        return result;
    }
    std::vector<QByteArray> words;
    words.push_back(program);
    for (const QString &a : request.Arguments)
        words.push_back(QFile::encodeName(a));
    // argv points into the buffers of words, which must stay alive until the spawn call returns.
    std::vector<char *> argv;
    for (QByteArray &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec on both ends keeps them out of other programs spawned meanwhile; the child
    // gets the write end only through dup2, whose copies lack the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.StartError = errno;
        return result;
    }
    ::fcntl(pipeFds[0], F_SETFL, ::fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);

    TSpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, pipeFds[1], STDERR_FILENO);
    // Whatever a library opened without close-on-exec stays ours all the same.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    const QByteArray workDir = QFile::encodeName(request.WorkDir);
    if (!workDir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, workDir.constData());
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The child starts with no blocked signals and every signal at its default action, whatever
    // this process blocks or ignores, and in a new group whose id is its pid, which kill(-pid)
    // then targets.
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &all);
    posix_spawnattr_setpgroup(&setup.attr, 0);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    {
        // Started and recorded under one lock, so that the program's end cannot miss it.
        TRunning &running = Running();
        std::lock_guard<std::mutex> lock(running.mutex);
        // After EndRunningCommands no command starts and the caller gets ECANCELED; a name with a
        // slash is run as a path, otherwise it is looked up through PATH.
        const int rc = running.ended ? ECANCELED
                                     : (program.contains('/')
                                            ? posix_spawn(&pid, program.constData(), &setup.actions, &setup.attr, argv.data(), environ)
                                            : posix_spawnp(&pid, program.constData(), &setup.actions, &setup.attr, argv.data(), environ));
        if (rc != 0) {
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            result.StartError = rc;
            return result;
        }
        running.groups.insert(pid);
    }
    ::close(pipeFds[1]);
    // With the parent's write end closed, the read end reports its end once the child and
    // everything it started have closed theirs.
    result.Started = true;

    const quint64 start = TickCount64();
    bool open = true;
    bool exited = false;
    int status = 0;
    int nap = 1;
    // Each round waits up to 100 ms for output, then reaps without blocking, then checks the time
    // limit (a negative limit means none) and the stop request.
    while (!exited) {
        if (open) {
            pollfd p{pipeFds[0], POLLIN, 0};
            ::poll(&p, 1, 100);
            open = Drain(pipeFds[0], result, request.OutputLimit);
        } else {
            // Output closed, the process not yet gone: short naps, growing.
            ::poll(nullptr, 0, nap);
            nap = qMin(nap * 2, 100);
        }
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        // ECHILD means the child was already reaped, so status keeps its last value.
        if (w == pid || (w < 0 && errno == ECHILD)) {
            exited = true;
            break;
        }
        const bool outOfTime = request.TimeLimitMs >= 0 && qint64(TickCount64() - start) >= request.TimeLimitMs;
        if (outOfTime || (request.ShouldStop && request.ShouldStop())) {
            ::kill(-pid, SIGKILL);
            result.Ended = true;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            exited = true;
        }
    }
    // What the command wrote before it ended; a process it left behind may hold the pipe, so
    // only what is there now.
    if (open)
        Drain(pipeFds[0], result, request.OutputLimit);
    ::close(pipeFds[0]);
    {
        TRunning &running = Running();
        std::lock_guard<std::mutex> lock(running.mutex);
        running.groups.erase(pid);
    }
    result.ExitCode = ExitCode(status);
    return result;
}

// Runs under the same lock as spawning, so each command is either killed here or never started.
void EndRunningCommands()
{
    TRunning &running = Running();
    std::lock_guard<std::mutex> lock(running.mutex);
    running.ended = true;
    for (const pid_t group : running.groups)
        ::kill(-group, SIGKILL);
}
