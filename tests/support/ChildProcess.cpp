/*
 * Runs a helper with posix_spawnp and collects its standard output through a pipe. Start builds
 * argv, the pipe and the child's signal state. ReadOutput polls the read end and adds to m_output,
 * and WaitForFinished reaps the child by polling waitpid. m_pid > 0 marks a child not yet reaped
 * and m_out >= 0 an open read end; the destructor kills and reaps such a child and closes the
 * pipe.
 */
#include "support/ChildProcess.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to the child, which therefore inherits this process's environment, variables set with
// qputenv by the fixtures included.
extern char **environ;

TChildProcess::~TChildProcess()
{
    if (m_pid > 0) {
        Kill();
        WaitForFinished(5000);
    }
    if (m_out >= 0)
        ::close(m_out);
}

bool TChildProcess::Start(const QString &program, const QStringList &args, TOutput output)
{
    // A second Start while a child is unreaped returns false, so the earlier pid is not lost.
    if (m_pid > 0)
        return false;
    // argBytes owns the encoded strings and argv points into them, so argBytes has to outlive the
    // spawn call.
    std::vector<QByteArray> argBytes{QFile::encodeName(program)};
    for (const QString &a : args)
        argBytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    // O_CLOEXEC keeps both ends from leaking into the child; only the dup2 copy on its standard
    // output stays open there. Under Inherit there is no pipe and both descriptors stay -1.
    if (output != TOutput::Inherit && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != TOutput::Inherit)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (output == TOutput::Capture)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The child starts with no blocked signals and SIGPIPE at its default, whatever this
    // process did with them.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed right away, so the read end reaches end of file once the
    // child side closes its output.
    if (pipeFds[1] >= 0)
        ::close(pipeFds[1]);
    if (rc != 0) {
        if (pipeFds[0] >= 0)
            ::close(pipeFds[0]);
        return false;
    }
    m_pid = pid;
    m_out = pipeFds[0];
    m_output.clear();
    return true;
}

QByteArray TChildProcess::ReadOutput(int ms, const std::function<bool(const QByteArray &)> &enough)
{
    QElapsedTimer t;
    t.start();
    // The predicate is checked before each read, on output kept from earlier calls too. A call
    // whose condition already holds therefore returns without waiting.
    while (m_out >= 0 && !(enough && enough(m_output))) {
        // Recomputed on each pass, so the whole call, not each read, is bounded by ms.
        const qint64 left = ms - t.elapsed();
        if (left <= 0)
            break;
        pollfd p{m_out, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        // A timeout or a poll error other than EINTR stops reading but leaves m_out open, so a
        // later call can go on reading.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buf[4096];
        const ssize_t n = ::read(m_out, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes means end of file: the descriptor is closed, and later calls return the
        // stored output at once.
        if (n <= 0) {
            ::close(m_out);
            m_out = -1;
            break;
        }
        m_output.append(buf, n);
    }
    return m_output;
}

bool TChildProcess::WaitForFinished(int ms)
{
    if (m_pid <= 0)
        return true;
    QElapsedTimer t;
    t.start();
    for (;;) {
        const pid_t r = ::waitpid(m_pid, &m_status, WNOHANG);
        // A waitpid error other than EINTR also counts as finished, so the loop cannot spin until
        // the time runs out.
        if (r == m_pid || (r < 0 && errno != EINTR)) {
            m_pid = -1;
            return true;
        }
        if (t.elapsed() >= ms)
            return false;
        ::usleep(10000);
    }
}

void TChildProcess::Terminate()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGTERM);
}

void TChildProcess::Kill()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGKILL);
}
