#include "core/WindowCapture.h"

#include "core/MainThread.h"

namespace {
// Set and used on the main thread only.
std::function<QImage()> g_capture;
} // namespace

void SetWindowCapture(std::function<QImage()> capture)
{
    g_capture = std::move(capture);
}

QImage CaptureWindow()
{
    QImage picture;
    RunOnMainThread([&picture] {
        if (g_capture)
            picture = g_capture();
    });
    return picture;
}
