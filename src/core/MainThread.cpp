#include "core/MainThread.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace {
std::atomic<bool> g_terminating{false};
}

bool IsMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool RunOnMainThread(const std::function<void()> &fn)
{
    if (g_terminating)
        return false;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    if (QThread::currentThread() == app->thread()) {
        fn();
        return true;
    }
    // The event carrying the call releases the waiting thread when it is destroyed unrun
    // (application shutting down), so this never blocks past the end of the event loop.
    bool ran = false;
    QMetaObject::invokeMethod(
        app,
        [&] {
            if (g_terminating)
                return;
            fn();
            ran = true;
        },
        Qt::BlockingQueuedConnection);
    return ran;
}

void SetApplicationTerminating()
{
    g_terminating = true;
}

bool ApplicationTerminating()
{
    return g_terminating;
}
