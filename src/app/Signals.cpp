#include "app/Signals.h"

#include "core/MainThread.h"
#include "platform/CommandRun.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};
sem_t g_quitting;
std::atomic<int> g_signal{0};

void OnSignal(int sig)
{
    // Only async-signal-safe work here: mark the program as ending (a running load stops at
    // its next check), wake the event loop through the pipe and start the grace period.
    SetApplicationTerminating();
    g_signal.store(sig);
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &c, 1);
    sem_post(&g_quitting);
}

// Waits for the first quit signal; when the process still runs QuitGraceSeconds later (the
// main thread busy in a load or stuck elsewhere), ends it the way the signal would have
// without a handler.
void QuitWatchdog()
{
    while (sem_wait(&g_quitting) != 0 && errno == EINTR) {
    }
    timespec left{QuitGraceSeconds, 0};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    static const char message[] = "Orvane: still busy after the quit signal; ending now\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, message, sizeof message - 1);
    EndRunningCommands();
    const int sig = g_signal.load();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    ::_exit(128 + sig);
}
} // namespace

void InstallQuitSignals()
{
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    if (sem_init(&g_quitting, 0, 0) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char buf[16];
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
        QCoreApplication::quit();
    });
    std::thread(QuitWatchdog).detach();
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}
