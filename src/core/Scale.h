#pragma once

#include <QtGlobal>

// Density used by ScaleValue when it is given no DPI of its own: 96 until a load measures the
// window. Both are set on the main thread at a load and read anywhere.
void SetCurrentDpi(int dpi);
int CurrentDpi();
void SetAutoScale(bool on);
bool AutoScale();

// With auto-scale on, number * dpi / 96 rounded to nearest; otherwise the number unchanged.
// A dpi of 0 means the current DPI.
int ScaleValue(int number, int dpi = 0);
