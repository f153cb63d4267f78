#pragma once

#include <QColor>

// Colours are kept as BGR integers (red in the low byte) and converted where they are painted.
inline QColor BgrToColor(qint32 bgr)
{
    return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
}
