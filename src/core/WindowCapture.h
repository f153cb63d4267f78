#pragma once

#include <QImage>

#include <functional>

// How the window that shows the items is pictured. The front end with a window installs it on
// the main thread (and removes it with an empty function); without a window there is none.
void SetWindowCapture(std::function<QImage()> capture);
// The window's picture, taken on the main thread through the one hand-off; callable from any
// thread. A null image when there is no window or the program is ending.
QImage CaptureWindow();
