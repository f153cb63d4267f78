/*
 * Provides the IMAGE and NAV item types. GetNav gathers the navigation bar's font, sizes,
 * captions, hints and colour into one ten-column row. GetImage loads a picture file into the
 * item's Image and stores a row with the item's description and display text.
 * RegisterControlItemProviders ties each type name to its function.
 */
#include "providers/ControlItems.h"

#include "core/AppPaths.h"
#include "core/Catalogue.h"
#include "core/Colors.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"
#include "engine/UserVariables.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

void GetNav(PConfigItem item)
{
    WriteLog(QStringLiteral("GetNav"), item->uid, logDebug);
    const auto texts = TextStrings();
    // User variables are replaced after the default is applied, so default texts pass through the
    // replacement too.
    auto replaced = [&](const char *name, const QString &def = QString()) {
        return ReplaceUserVariables(OptionText(*item, QLatin1String(name), def));
    };
    QString colour;
    if (OptionExists(*item, QStringLiteral("color"))) {
        // HtmlColorToBgr's result is read as hex and kept, written in decimal, only within
        // 0..0xFFFFFF; example: "0000FF" gives 255. Anything else leaves the colour empty.
        const QString text = HtmlColorToBgr(replaced("color").trimmed());
        bool ok = false;
        const qint64 v = text.toLongLong(&ok, 16);
        if (ok && v >= 0 && v <= 0xFFFFFF)
            colour = QString::number(v);
    }
    const int buttonWidth = OptionInt(*item, QStringLiteral("button-width"), 32);
    const int fontSize = OptionInt(*item, QStringLiteral("font-size"), 0);
    SetStringArray(item->RawData.Titles,
                   {QStringLiteral("font-face"), QStringLiteral("font-size"), QStringLiteral("button-width"),
                    QStringLiteral("caption-prev"), QStringLiteral("caption-home"), QStringLiteral("caption-next"),
                    QStringLiteral("hint-prev"), QStringLiteral("hint-home"), QStringLiteral("hint-next"),
                    QStringLiteral("color")});
    // A font size of 0 or below is sent as empty text; the hints default to the catalogue's
    // navigation texts.
    SetDataArray(item->RawData.RawValues,
                 {Variant(replaced("font-face")), Variant(fontSize > 0 ? QString::number(fontSize) : QString()),
                  Variant(QString::number(buttonWidth)), Variant(replaced("caption-prev")),
                  Variant(replaced("caption-home")), Variant(replaced("caption-next")),
                  Variant(replaced("hint-prev", texts->navPrevious)), Variant(replaced("hint-home", texts->navHome)),
                  Variant(replaced("hint-next", texts->navNext)), Variant(colour)},
                 false);
}

void GetImage(PConfigItem item)
{
    const QString method = QStringLiteral("GetImage");
    WriteLog(method, item->uid, logDebug);
    QString file = ReplaceUserVariables(OptionText(*item, QStringLiteral("file")));
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!file.isEmpty()) {
        // A name that does not exist as given is taken relative to the executable's directory; an
        // absolute path is left unchanged by QDir::filePath.
        if (!QFileInfo::exists(file))
            file = QDir(ExecutableDir()).filePath(file);
        // A path that is not a file leaves Image unchanged and sets no error.
        if (QFileInfo(file).isFile()) {
            const QString suffix = QFileInfo(file).suffix().toLower();
            if (suffix == QLatin1String("wmf") || suffix == QLatin1String("emf")) {
                // Metafiles have no reader here: the picture shown stays.
                item->RawData.LastError = QStringLiteral("%1: metafiles cannot be shown").arg(file);
                WriteLog(method, item->RawData.LastError, logError);
            } else {
                QImageReader reader(file);
                // Applies the orientation stored in the file, such as EXIF rotation.
                reader.setAutoTransform(true);
                QImage image = reader.read();
                if (image.isNull()) {
                    item->RawData.LastError = QStringLiteral("%1: %2").arg(file, reader.errorString());
                    WriteLog(method, item->RawData.LastError, logError);
                } else {
                    // Image is replaced only on a successful read, so a failed read keeps the
                    // picture already shown.
                    item->Image = std::make_shared<const QImage>(std::move(image));
                }
            }
        }
    }
    // The text/display row is written whatever happened to the image.
    SetStringArray(item->RawData.Titles, {QStringLiteral("text"), QStringLiteral("display")});
    SetDataArray(item->RawData.RawValues, {Variant(item->Desc), Variant(item->Display)}, false);
}

void RegisterControlItemProviders()
{
    RegisterItemProvider(QStringLiteral("IMAGE"), GetImage, QStringLiteral("GetImage"));
    RegisterItemProvider(QStringLiteral("NAV"), GetNav, QStringLiteral("GetNav"));
}
