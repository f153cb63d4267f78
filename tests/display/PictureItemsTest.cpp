/*
 * Tests picture items: FlowingImagePlace for pictures placed in the rows of the text flow,
 * PositionedImageRect for pictures at given coordinates, DrawBox for framed boxes, and GetImage
 * for loading picture files into a config item. The placement functions take a request, the
 * picture's natural size and the layout edges and return a rectangle (and for flowing pictures a
 * row count), so their tests are tables of inputs and expected results.
 */
#include "display/PictureItems.h"

#include "core/OptionStore.h"
#include "core/Scale.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Flowing pictures: label column 10..110, value column 110..400, rows of 20 pixels, at y 0.
TEST(PictureItems, FlowingSizesPlacesAndRows)
{
    struct Case
    {
        const char *why;
        TImageRequest request;
        QSize picture;
        bool wide;
        char letter;
        QRect rect;
        int rows;
    };
    // Column 1 is the value column and 0 the label column; Align -1, 0 and 1 mean left, centre and
    // right, e.g. a 50-wide picture centred in 110..400 starts at (110 + 400) / 2 - 25 = 230.
    auto req = [](int column, int align, int width, int height, bool aspect = true, int round = 0, int offset = 0) {
        TImageRequest r;
        r.Column = column;
        r.Align = align;
        r.Width = width;
        r.Height = height;
        r.Aspect = aspect;
        r.HeightRound = round;
        r.Offset = offset;
        return r;
    };
    const Case cases[] = {
        {"natural size, centred in the value column", req(1, 0, 0, 0), {50, 30}, false, 0, {230, 0, 50, 30}, 2},
        {"height 64 with aspect: width 64 * 50 / 30 = 106.67 -> 107", req(1, -1, 0, 64), {50, 30}, false, 0,
         {110, 0, 107, 64}, 4},
        {"halves round to even: 25 * 3 / 2 = 37.5 -> 38", req(1, -1, 0, 25), {3, 2}, false, 0, {110, 0, 38, 25}, 2},
        {"and down to even: 15 * 3 / 2 = 22.5 -> 22", req(1, -1, 0, 15), {3, 2}, false, 0, {110, 0, 22, 15}, 1},
        {"height-round up: 50 -> 60, three rows", req(1, -1, 0, 0, false, 1), {40, 50}, false, 0, {110, 0, 40, 60}, 3},
        {"height-round down: 50 -> 40", req(1, -1, 0, 0, false, -1), {40, 50}, false, 0, {110, 0, 40, 40}, 2},
        {"right with offset", req(1, 1, 0, 0, true, 0, 5), {40, 20}, false, 0, {355, 0, 40, 20}, 1},
        {"the letter overrides: r", req(1, -1, 0, 0), {40, 20}, false, 'r', {360, 0, 40, 20}, 1},
        {"whole value column, height from the aspect", req(1, 0, -1, 0), {29, 10}, false, 0, {110, 0, 290, 100}, 5},
        {"label column, left", req(0, -1, 0, 0), {40, 20}, false, 0, {10, 0, 40, 20}, 1},
        {"label column, centred between its edges", req(0, 0, 0, 0), {40, 20}, false, 0, {40, 0, 40, 20}, 1},
        {"wide: the whole row", req(1, 0, -1, 20, false), {40, 20}, true, 0, {10, 0, 390, 20}, 1},
    };
    // Rows are the picture height divided by the 20-pixel row and rounded up: 30 gives 2, 64 gives
    // 4, 100 gives 5. The letter r puts the picture flush right without the offset (400 - 40 =
    // 360), and the whole value column is 290 wide, giving a height of 290 * 10 / 29 = 100.
    for (const Case &c : cases) {
        const TImagePlace p = FlowingImagePlace(c.request, c.picture, 20, 0, 10, 110, 400, c.wide, QChar(c.letter));
        EXPECT_EQ(p.Rect, c.rect) << c.why;
        EXPECT_EQ(p.Rows, c.rows) << c.why;
    }
}

// A row height of 0 or -3 leaves the picture height unrounded and gives one row. A picture with
// zero width or height gives an empty rect from both placement functions, since its aspect would
// need a division by that side.
TEST(PictureItems, NoDivisionByZero)
{
    TImageRequest round;
    round.HeightRound = 1;
    // A row height below 1: no rounding, one row.
    const TImagePlace flat = FlowingImagePlace(round, QSize(40, 50), 0, 0, 10, 110, 400, false, QChar());
    EXPECT_EQ(flat.Rect.size(), QSize(40, 50));
    EXPECT_EQ(flat.Rows, 1);
    EXPECT_EQ(FlowingImagePlace(round, QSize(40, 50), -3, 0, 10, 110, 400, false, QChar()).Rows, 1);
    // Pictures of no size are not drawn.
    TImageRequest aspect;
    aspect.Height = 30;
    for (const QSize &s : {QSize(0, 0), QSize(40, 0), QSize(0, 40)}) {
        EXPECT_TRUE(FlowingImagePlace(aspect, s, 20, 0, 10, 110, 400, false, QChar()).Rect.isEmpty());
        EXPECT_TRUE(PositionedImageRect(0, 30, true, s, 5, 5, 300, QChar()).isEmpty());
    }
}

TEST(PictureItems, PositionedSizes)
{
    struct Case
    {
        int width, height;
        bool aspect;
        char letter;
        QRect rect;
    };
    // Natural size 50 by 30 at x 100, y 10, with a full width of 300. Height 60 gives width 60 *
    // 50 / 30 = 100, width 25 gives height 25 * 30 / 50 = 15, and the full width gives height 180.
    // The letter makes x an anchor: c centres on it (100 - 20 = 80) and r ends there (100 - 40 =
    // 60).
    const Case cases[] = {
        {0, 0, true, 0, {100, 10, 50, 30}},     // natural size
        {0, 60, true, 0, {100, 10, 100, 60}},   // width from the aspect
        {25, 0, true, 0, {100, 10, 25, 15}},    // height from the aspect
        {0, 60, false, 0, {100, 10, 50, 60}},   // no aspect: the natural width
        {-1, 0, true, 0, {100, 10, 300, 180}},  // the full width
        {40, 20, true, 'c', {80, 10, 40, 20}},
        {40, 20, true, 'r', {60, 10, 40, 20}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PositionedImageRect(c.width, c.height, c.aspect, QSize(50, 30), 100, 10, 300, QChar(c.letter)), c.rect)
            << c.width << "x" << c.height << " " << c.letter;
}

TEST(PictureItems, BoxOutlineFillAndText)
{
    SetCurrentDpi(96);
    QImage canvas(200, 100, QImage::Format_RGB32);
    // At 96 DPI the width and height options of 100 and 50 come out as that many pixels, so the
    // box covers x 10..109 and y 20..69, and DrawBox returns its height, 50. ColourRight keeps red
    // in its low byte, while pixel() gives 0xAARRGGBB, so the mask drops the alpha and red reads
    // as 0xff0000.
    auto box = [&](const char *fill) {
        canvas.fill(Qt::black);
        TConfigItem item;
        item.ID = QStringLiteral("BOX");
        item.ColourRight = 0x0000ff; // red
        SetOption(item, QStringLiteral("width"), Variant(QStringLiteral("100")));
        SetOption(item, QStringLiteral("height"), Variant(QStringLiteral("50")));
        SetOption(item, QStringLiteral("fill-color"), Variant(QString::fromLatin1(fill)));
        QPainter p(&canvas);
        return DrawBox(p, item, 10, 20, 200);
    };
    EXPECT_EQ(box("00ff00"), 50);
    EXPECT_EQ(canvas.pixel(10, 40) & 0xffffff, 0xff0000u) << "the frame's left edge";
    EXPECT_EQ(canvas.pixel(109, 40) & 0xffffff, 0xff0000u) << "its right edge";
    EXPECT_EQ(canvas.pixel(60, 20) & 0xffffff, 0xff0000u) << "its top";
    EXPECT_EQ(canvas.pixel(60, 69) & 0xffffff, 0xff0000u) << "its bottom";
    EXPECT_EQ(canvas.pixel(60, 40) & 0xffffff, 0x00ff00u) << "filled";
    EXPECT_EQ(canvas.pixel(110, 40) & 0xffffff, 0u) << "nothing beyond";
    box("000000");
    EXPECT_EQ(canvas.pixel(10, 40) & 0xffffff, 0xff0000u);
    EXPECT_EQ(canvas.pixel(60, 40) & 0xffffff, 0u) << "black fill: an outline only";
}

} // namespace

#include "providers/ControlItems.h"

#include <QTemporaryDir>

namespace {

// Each format gets a saved 6 by 4 red image, and each load must give a non-null Image different
// from the one before, so a load puts a new picture object in place rather than writing into the
// old one. The SVG, written as text, loads at its declared 12 by 8.
TEST(PictureItems, ImagesLoadIntoANewPictureAndKeepTheLastOnFailure)
{
    QTemporaryDir dir;
    QImage red(6, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    struct Format
    {
        const char *file;
        const char *format;
    };
    // TIFF and WebP come from the image-formats plugins (scripts/setup installs them).
    const Format formats[] = {{"p.png", "png"}, {"p.jpg", "jpg"}, {"p.bmp", "bmp"}, {"p.ico", "ico"},
                              {"p.tif", "tiff"}, {"p.webp", "webp"}};
    TConfigItem item;
    item.ID = QStringLiteral("IMAGE");
    item.Desc = QStringLiteral("Logo");
    for (const Format &f : formats) {
        const QString path = dir.filePath(QLatin1String(f.file));
        ASSERT_TRUE(red.save(path, f.format)) << f.file;
        SetOption(item, QStringLiteral("file"), Variant(path));
        const auto before = item.Image;
        GetImage(&item);
        ASSERT_TRUE(item.Image) << f.file;
        EXPECT_NE(item.Image, before) << "a new picture each load: " << f.file;
        EXPECT_EQ(item.Image->size(), QSize(6, 4)) << f.file;
    }
    const QString svg = dir.filePath(QStringLiteral("p.svg"));

    {
        QFile f(svg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<svg xmlns='http://www.w3.org/2000/svg' width='12' height='8'><rect width='12' height='8' fill='red'/></svg>");
    }
    SetOption(item, QStringLiteral("file"), Variant(svg));
    GetImage(&item);
    ASSERT_TRUE(item.Image);
    EXPECT_EQ(item.Image->size(), QSize(12, 8));

    // A metafile, a missing file and a broken one: the picture shown stays.
    const auto kept = item.Image;
    // LastError is cleared before each of the three failing loads, so the check after the loop
    // sees only what broken.png left; throughout, Image must stay the SVG picture.
    for (const char *name : {"p.wmf", "missing.png", "broken.png"}) {
        const QString path = dir.filePath(QLatin1String(name));
        if (QLatin1String(name) != QLatin1String("missing.png")) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("not a picture");
        }
        SetOption(item, QStringLiteral("file"), Variant(path));
        item.RawData.LastError.clear();
        GetImage(&item);
        EXPECT_EQ(item.Image, kept) << name;
    }
    EXPECT_FALSE(item.RawData.LastError.isEmpty()) << "a broken file is reported";
    // The item's raw data has the columns text and display, and its first value is the item's
    // Desc.
    ASSERT_EQ(item.RawData.Titles, (QStringList{QStringLiteral("text"), QStringLiteral("display")}));
    EXPECT_EQ(item.RawData.RawValues.first().first().toString(), QStringLiteral("Logo"));
}

} // namespace
