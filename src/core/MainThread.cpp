#include "core/MainThread.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

// Qt is not built with the thread sanitizer, so it cannot see the hand-over through Qt's event
// queue and semaphore below. In a sanitizer build the hand-over is described to it: the call
// happens after the caller's work so far, and the caller goes on after the call.
#if defined(__SANITIZE_THREAD__)
#define ORVANE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVANE_TSAN 1
#endif
#endif

#ifdef ORVANE_TSAN
extern "C" {
void __tsan_acquire(void *addr);
void __tsan_release(void *addr);
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
}
#endif

namespace {
std::atomic<bool> g_terminating{false};

void HandOverRelease([[maybe_unused]] void *token)
{
#ifdef ORVANE_TSAN
    __tsan_release(token);
#endif
}

void HandOverAcquire([[maybe_unused]] void *token)
{
#ifdef ORVANE_TSAN
    __tsan_acquire(token);
#endif
}

// Qt builds, posts and frees the event of the call on this thread, between the two hand-over
// points; what it writes there is Qt's own business and is not checked.
void QtInternalsBegin()
{
#ifdef ORVANE_TSAN
    __tsan_ignore_thread_begin();
#endif
}

void QtInternalsEnd()
{
#ifdef ORVANE_TSAN
    __tsan_ignore_thread_end();
#endif
}
} // namespace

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
    HandOverRelease(&ran);
    QtInternalsBegin();
    QMetaObject::invokeMethod(
        app,
        [&] {
            HandOverAcquire(&ran);
            if (!g_terminating) {
                fn();
                ran = true;
            }
            HandOverRelease(&ran);
        },
        Qt::BlockingQueuedConnection);
    QtInternalsEnd();
    HandOverAcquire(&ran);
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
