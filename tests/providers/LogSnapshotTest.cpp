/*
 * Checks the snapshot log item. ComposeSnapshot lays a capture onto a background at an offset,
 * copying only the capture's non-black pixels and clipping at the background's edges. The SNAPSHOT
 * item writes a picture whose format is chosen by the outfile extension. Each case runs the item
 * through RunItemProvider and reads the file back with QImageReader, so both the error text and
 * the written format are checked.
 */
#include "ProviderTestHelpers.h"

#include "providers/LogSnapshotItems.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(Snapshot, CaptureGoesOverTheBackgroundWithoutItsBlack)
{
    QImage background(4, 3, QImage::Format_RGB32);
    background.fill(QColor(0, 0, 255));
    QImage capture(2, 2, QImage::Format_RGB32);
    capture.setPixel(0, 0, qRgb(0, 0, 0));
    capture.setPixel(1, 0, qRgb(255, 255, 255));
    capture.setPixel(0, 1, qRgb(255, 0, 0));
    capture.setPixel(1, 1, qRgb(0, 0, 0));
    // The capture's top-left goes to (1,1), so capture pixel (x,y) lands on background (x+1,y+1).
    // The black capture pixels at (0,0) and (1,1) leave the blue background showing at (1,1) and
    // (2,2).
    const QImage out = ComposeSnapshot(background, capture, 1, 1);
    EXPECT_EQ(out.size(), QSize(4, 3));
    EXPECT_EQ(out.pixel(1, 1), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(2, 1), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(1, 2), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(2, 2), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 0, 255));
    // Partly or wholly outside: only what falls inside is drawn.
    EXPECT_EQ(ComposeSnapshot(background, capture, 3, -1).pixel(3, 0), qRgb(255, 0, 0));
    // At offset (3,-1) above, capture pixel (0,1) lands on (3,0), the only one that falls inside.
    // At (9,9) nothing falls inside the 4x3 background, so the result equals the background.
    EXPECT_EQ(ComposeSnapshot(background, capture, 9, 9), background);
}

TEST(Snapshot, SavesByExtension)
{
    QTemporaryDir dir;
    // A null format means the item must refuse the name, set exactly the given error and write no
    // file. ".PNG" is accepted like ".png", but ".jpeg" is refused while ".jpg" is accepted. A
    // name with no extension gives the error with an empty extension after the comma.
    const struct
    {
        const char *name;
        const char *format; // nullptr: refused
        const char *error;
    } cases[] = {
        {"a.png", "png", ""},
        {"b.PNG", "png", ""},
        {"c.jpg", "jpeg", ""},
        {"d.bmp", nullptr, "Unknown file type, .bmp"},
        {"e", nullptr, "Unknown file type, "},
        {"f.jpeg", nullptr, "Unknown file type, .jpeg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.filePath(QString::fromLatin1(c.name));
        TConfigItem item = MakeItem(QStringLiteral("SNAPSHOT"),
                                    {{"outfile", out}, {"width", 7}, {"height", 5}, {"bgcolor", "#00ff00"}});
        RunItemProvider(item);
        EXPECT_EQ(item.RawData.LastError, QString::fromLatin1(c.error));
        if (!c.format) {
            EXPECT_FALSE(QFile::exists(out));
            continue;
        }
        QImageReader reader(out);
        EXPECT_EQ(reader.format(), QByteArray(c.format));
        const QImage picture = reader.read();
        EXPECT_EQ(picture.size(), QSize(7, 5));
        // No capture is given, so the centre pixel is the green bgcolor. The tolerance of 8 on
        // each channel lets the lossy JPEG case pass as well.
        const QColor px(picture.pixel(3, 2));
        EXPECT_LE(px.red(), 8);
        EXPECT_GE(px.green(), 247);
        EXPECT_LE(px.blue(), 8);
    }
    // A picture given as "infile" is the background, with its own size.
    TConfigItem again = MakeItem(QStringLiteral("SNAPSHOT"), {{"outfile", dir.filePath(QStringLiteral("g.png"))},
                                                              {"infile", dir.filePath(QStringLiteral("a.png"))}, {"width", 50}});
    // The width of 50 is overridden by the background's size, so the output is 7x5 like a.png.
    // This step needs the first case above to have written a.png.
    RunItemProvider(again);
    EXPECT_EQ(again.RawData.LastError, QString());
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("g.png"))).size(), QSize(7, 5));
}

} // namespace
