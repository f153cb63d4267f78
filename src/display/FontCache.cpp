#include "display/FontCache.h"

#include "core/ItemModel.h"

QFont TFontCache::MakeFont(const QString &face, int size, int style, int dpi, int quality)
{
    QFont font(face.isEmpty() ? QStringLiteral("Arial") : face);
    // Points at the given density, as the character height in pixels.
    const int d = dpi > 0 ? dpi : 96;
    const int px = int((qint64(qMax(size, 1)) * d + 36) / 72);
    font.setPixelSize(qMax(px, 1));
    font.setBold(style & StyleBold);
    font.setItalic(style & StyleItalic);
    font.setUnderline(style & StyleUnderline);
    // "font-quality" 3 asks for no antialiasing; every other value keeps it.
    font.setStyleStrategy(quality == 3 ? QFont::NoAntialias : QFont::PreferAntialias);
    return font;
}

std::shared_ptr<const TFontEntry> TFontCache::Get(const QString &face, int size, int style, int dpi, int quality)
{
    const QString key = face + QLatin1Char('\x1f') + QString::number(size) + QLatin1Char('/') +
                        QString::number(style & 7) + QLatin1Char('/') + QString::number(dpi) + QLatin1Char('/') +
                        QString::number(quality == 3 ? 3 : 4);
    auto it = m_fonts.constFind(key);
    if (it != m_fonts.constEnd())
        return *it;
    // A configuration could name endless faces and sizes; a full cache starts again.
    if (m_fonts.size() > 256)
        m_fonts.clear();
    auto entry = std::make_shared<TFontEntry>(MakeFont(face, size, style, dpi, quality));
    m_fonts.insert(key, entry);
    return entry;
}
