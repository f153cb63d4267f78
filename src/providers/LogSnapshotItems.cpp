/*
 * GetLogText writes the item's text to the user log after applying user variables, then escapes,
 * then expressions. GetSnapshot builds a picture from a background, either a PNG or JPEG infile or
 * a plain fill of the window colour. It overlays the captured window at left and top and saves the
 * result as PNG or JPEG; any failure raises std::runtime_error with a message.
 */
#include "providers/LogSnapshotItems.h"

#include "config/ConfigHome.h"
#include "config/Options.h"
#include "core/Colors.h"
#include "core/ConfigurationFiles.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/WindowCapture.h"
#include "engine/Escapes.h"
#include "engine/Expressions.h"
#include "engine/UserVariables.h"

#include <QColor>
#include <QFileInfo>
#include <QImageReader>

#include <stdexcept>

namespace {

[[noreturn]] void Raise(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

QString Extension(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // Only the last dot of the file name counts, so "a.tar.png" gives ".png". A name with no dot
    // gives empty text, which GetSnapshot refuses as an unknown type.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

bool IsPicture(const QString &extension, const char *what)
{
    return extension.compare(QLatin1String(what), Qt::CaseInsensitive) == 0;
}

QColor FromBgr(qint32 bgr)
{
    // The low byte is red, the next green and the next blue: 0x00FF8000 gives red 0, green 0x80
    // and blue 0xFF.
    return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
}

} // namespace

void GetLogText(PConfigItem pItem)
{
    const QString text = EvaluateExpressions(ExpandEscapes(ReplaceUserVariables(OptionText(*pItem, QStringLiteral("text")))));
    WriteLog(QString(), text, logUser);
}

QImage ComposeSnapshot(const QImage &background, const QImage &capture, int left, int top)
{
    QImage out = background.convertToFormat(QImage::Format_RGB32);
    if (capture.isNull())
        return out;
    const QImage in = capture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < in.height(); ++y) {
        const int ty = top + y;
        if (ty < 0 || ty >= out.height())
            continue;
        const QRgb *src = reinterpret_cast<const QRgb *>(in.constScanLine(y));
        QRgb *dst = reinterpret_cast<QRgb *>(out.scanLine(ty));
        for (int x = 0; x < in.width(); ++x) {
            const int tx = left + x;
            // Pixels whose colour bits are all zero are skipped, so pure black in the capture lets
            // the background show through. Pixels that fall outside the background are clipped.
            if (tx < 0 || tx >= out.width() || (src[x] & 0xffffff) == 0)
                continue;
            // Every copied pixel is forced to full opacity.
            dst[tx] = src[x] | 0xff000000u;
        }
    }
    return out;
}

void GetSnapshot(PConfigItem pItem)
{
    TConfigItem &item = *pItem;
    const QString method = QStringLiteral("GetSnapshot");
    WriteLog(method, OptionText(item, QStringLiteral("outfile")), logDebug);
    const QString outfile = ConfigFilePath(ReplaceUserVariables(OptionText(item, QStringLiteral("outfile"))));
    const QString infile = ConfigFilePath(ReplaceUserVariables(OptionText(item, QStringLiteral("infile"))));
    const QString outExt = Extension(outfile);
    // The output type is checked first, so an unsupported name fails before any capture or
    // drawing.
    const char *format = IsPicture(outExt, ".png") ? "PNG" : (IsPicture(outExt, ".jpg") ? "JPEG" : nullptr);
    if (!format)
        Raise(QStringLiteral("Unknown file type, ") + outExt);

    // The window colour as a colour value: the configuration's own text may be "#RRGGBB".
    qint32 colour = Options()->formColor;
    if (OptionExists(item, QStringLiteral("bgcolor"))) {
        bool ok = false;
        const qint32 c = ParseBgrColor(ReplaceUserVariables(OptionText(item, QStringLiteral("bgcolor"))), &ok);
        // A bgcolor that does not parse leaves the configured form colour in force.
        if (ok)
            colour = c;
    }
    const QImage capture = CaptureWindow();
    if (capture.isNull())
        WriteLog(method, QStringLiteral("No window to capture: the picture holds the background only"), logDebug);
    const QSize windowSize = capture.isNull() ? QSize(Options()->wWidth, Options()->wHeight) : capture.size();
    QImage background;
    const QString inExt = Extension(infile);
    // The infile is used only when it is an existing PNG or JPEG file; otherwise the background is
    // drawn at width by height.
    if (!infile.isEmpty() && (IsPicture(inExt, ".png") || IsPicture(inExt, ".jpg")) && QFileInfo(infile).isFile()) {
        QImageReader reader(infile);
        // A picture claiming a vast size is refused before its pixels are made.
        reader.setAllocationLimit(256);
        background = reader.read();
        if (background.isNull())
            Raise(QStringLiteral("Cannot read %1: %2").arg(infile, reader.errorString()));
    } else {
        const int width = OptionInt(item, QStringLiteral("width"), windowSize.width());
        const int height = OptionInt(item, QStringLiteral("height"), windowSize.height());
        // At most 64 << 20 = 67,108,864 pixels are allowed: 8192 x 8192 just passes, while 8193 x
        // 8192 is refused, as are zero or negative sizes.
        if (width <= 0 || height <= 0 || qint64(width) * height > qint64(64) << 20)
            Raise(QStringLiteral("Picture size %1 x %2 out of range").arg(width).arg(height));
        background = QImage(width, height, QImage::Format_RGB32);
        background.fill(FromBgr(colour));
    }
    const QImage out = ComposeSnapshot(background, capture, OptionInt(item, QStringLiteral("left"), 0),
                                       OptionInt(item, QStringLiteral("top"), 0));
    // Checked after composing and before writing, so the configuration file is never written over.
    if (RefuseConfigurationTarget(method, outfile))
        Raise(QStringLiteral("Will not overwrite the configuration file ") + outfile);
    if (!out.save(outfile, format))
        Raise(QStringLiteral("Cannot write ") + outfile);
}
