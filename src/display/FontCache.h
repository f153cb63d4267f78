#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QString>

#include <memory>

// Fonts and their metrics by face, size in points, style bits, density and quality, built once
// and kept: a refresh asks for the same few fonts every time. Faces go through fontconfig,
// so "Arial" and the other usual faces resolve to their metric-compatible stand-ins.
struct TFontEntry
{
    QFont Font;
    QFontMetrics Metrics;
    explicit TFontEntry(const QFont &font) : Font(font), Metrics(font) {}
};

class TFontCache
{
public:
    std::shared_ptr<const TFontEntry> Get(const QString &face, int size, int style, int dpi, int quality = 4);
    qsizetype Size() const { return m_fonts.size(); }

    // The font for these settings, not cached. Size is in points at `dpi`.
    static QFont MakeFont(const QString &face, int size, int style, int dpi, int quality = 4);

private:
    QHash<QString, std::shared_ptr<TFontEntry>> m_fonts;
};
