/*
 * Tests for the text layout that draws the configured items onto a canvas. Each test fills the
 * shared item list, prepares fonts and measures the items through the layout, then paints onto a
 * black 300 x 200 image. It checks the result by finding the bounding box of pixels of one exact
 * colour. Fixed options (96 dpi, no auto-scaling, line spacing 1, no antialiasing) keep every
 * pixel position predictable. The fixture shares one TTextLayout per test, so fonts, measured
 * heights and row places carry over between calls within a test.
 */
#include "display/TextLayout.h"

#include "config/Options.h"
#include "core/OptionStore.h"
#include "core/Scale.h"
#include "core/SharedState.h"
#include "display/BgrColor.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// The colours are BGR values as the items store them; ColourBox converts them before comparing
// with pixels.
constexpr qint32 Green = 0x00ff00;
constexpr qint32 Red = 0x0000ff;   // BGR
constexpr qint32 White = 0xffffff;
constexpr int CanvasWidth = 300;
constexpr int CanvasHeight = 200;

// Builds an active page-1 item in the font the tests measure with: one label and one value per
// line, and the same colour on both sides. The first label doubles as the description that sizes
// the label column.
TConfigItem Item(const QStringList &labels, const QStringList &values, qint32 colour = Green)
{
    TConfigItem i;
    i.ID = QStringLiteral("CPU");
    i.Active = true;
    i.Page = 1;
    i.FontFace = QStringLiteral("DejaVu Sans");
    i.FontSize = 10;
    i.ColourLeft = colour;
    i.ColourRight = colour;
    i.TextWidth = -1;
    i.Desc = labels.value(0);
    i.RawData.Text = labels;
    i.RawData.Results = values;
    return i;
}

// Bounding box of the pixels of one exact colour (text is drawn without antialiasing).
QRect ColourBox(const QImage &img, qint32 bgr, const QRect &area = QRect())
{
    // Pixels are compared exactly, so this only works while fontQuality 3 keeps text free of
    // blended edge colours.
    const QRgb want = BgrToColor(bgr).rgb();
    // Clipping the area to the image keeps pixel() inside its bounds when a test passes a band
    // reaching past the canvas.
    const QRect r = area.isNull() ? img.rect() : area.intersected(img.rect());
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixel(x, y) == want) {
                x0 = qMin(x0, x);
                y0 = qMin(y0, y);
                x1 = qMax(x1, x);
                y1 = qMax(y1, y);
            }
    // No pixel found yields a null QRect, which the tests read as "this colour is absent here".
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

class TextLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Auto-scaling off and 96 dpi make font and margin sizes come out unscaled, so the
        // expected pixel numbers hold.
        SetAutoScale(false);
        SetCurrentDpi(96);
        TOptions o;
        o.lineSpacing = 1;
        o.fontQuality = 3; // no antialiasing: text pixels have exactly the item's colour
        o.formColor = 0;
        PublishOptions(o);
        // The item list is global, so it is emptied before and after each test to keep tests
        // independent.
        ConfigItems().clear();
        CurrentPage() = 1;
    }
    void TearDown() override { ConfigItems().clear(); }

    // Prepares fonts and measures the items first, then draws, for tests that do not need to
    // change anything in between.
    QImage Paint(int toolbar = 0)
    {
        layout.PrepareFonts(*Options(), 96);
        return Draw(toolbar);
    }

    // Drawing alone, on the heights measured last.
    QImage Draw(int toolbar = 0)
    {
        // The canvas is black, so any pixel of an item's colour must come from drawing.
        QImage img(CanvasWidth, CanvasHeight, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        TPaintContext ctx;
        ctx.ClientWidth = CanvasWidth;
        ctx.ClientHeight = CanvasHeight;
        ctx.ToolbarHeight = toolbar;
        ctx.Options = Options();
        layout.UpdateTextEntries(p, ctx);
        return img;
    }

    // Height of the font every Item() uses, at the fixture's 96 dpi, as the unit for expected
    // heights.
    int LineHeight() const { return QFontMetrics(TFontCache::MakeFont(QStringLiteral("DejaVu Sans"), 10, 0, 96)).height(); }

    TTextLayout layout;
};

TEST_F(TextLayoutTest, TotalHeightCountsLinesOfTheShownPage)
{
    const int line = LineHeight();
    struct Case
    {
        const char *name;
        std::function<void()> setup;
        int expected;
    };
    // With line spacing 1 each line takes its font height plus 2, so two lines give 2 * (line +
    // 2). A page with nothing to show still reports a height of 1.
    const Case cases[] = {
        {"two lines, line-spacing 1: 2 x (line + 1 + 1)",
         [] { ConfigItems() = {Item({"a", "b"}, {"1", "2"})}; }, 2 * (line + 2)},
        {"hidden and other-page items do not count",
         [] {
             TConfigItem hidden = Item({"h"}, {"1"});
             hidden.Hidden = 1;
             TConfigItem other = Item({"o"}, {"1"});
             other.Page = 2;
             ConfigItems() = {Item({"a"}, {"1"}), hidden, other};
         },
         line + 2},
        {"nothing collected: 1", [] { ConfigItems() = {Item({}, {})}; }, 1},
    };
    const TEdges wa{0, 0, 800, 600};
    for (const Case &c : cases) {
        c.setup();
        // Heights come from MeasureItems, so each case measures again after its setup replaces the
        // items.
        layout.MeasureItems(96, 1, 3);
        EXPECT_EQ(layout.CalculateTotalHeight(*Options(), wa, false, 77), c.expected) << c.name;
    }
    ConfigItems() = {Item({"a"}, {"1"})};
    layout.MeasureItems(96, 1, 3);
    // Passing true returns the given height (77) unchanged, whatever the items measure.
    EXPECT_EQ(layout.CalculateTotalHeight(*Options(), wa, true, 77), 77) << "a placed window keeps its height";
    TOptions o = *Options();
    o.height = 0;
    // Height 0 takes the work area's height: 600 - 0 = 600 here.
    EXPECT_EQ(layout.CalculateTotalHeight(o, wa, false, 77), 600) << "height 0: the work area's";
    o.height = 123;
    EXPECT_EQ(layout.CalculateTotalHeight(o, wa, false, 77), 123);
}

TEST_F(TextLayoutTest, LabelColumnFitsTheWidestDescriptionExceptComments)
{
    TConfigItem comment = Item({"A very very long comment text"}, {"x"});
    comment.ID = QStringLiteral("COMMENT");
    TConfigItem hidden = Item({"An even longer hidden description"}, {"x"});
    hidden.Hidden = 1;
    ConfigItems() = {Item({"Mem"}, {"1"}), Item({"Processor"}, {"2"}), comment, hidden};
    layout.PrepareFonts(*Options(), 96);
    const QFontMetrics fm(TFontCache::MakeFont(QStringLiteral("DejaVu Sans"), 10, 0, 96));
    // The column is the widest shown description plus 4 pixels. "Processor" wins because the
    // COMMENT item and the hidden item are left out, though both are longer.
    EXPECT_EQ(layout.LabelColumnWidth, fm.horizontalAdvance(QStringLiteral("Processor")) + 4);

    TOptions o = *Options();
    o.column1Width = 80;
    layout.PrepareFonts(o, 96);
    // A set column1Width replaces the measured width outright.
    EXPECT_EQ(layout.LabelColumnWidth, 80);
}

TEST_F(TextLayoutTest, AlarmColoursOnlyItsOwnValueLine)
{
    TConfigItem item = Item({"L1", "L2", "L3"}, {"888", "888", "888"});
    // The alarm record's first field picks line index 1, so only the middle of the three value
    // lines should turn red.
    item.AlarmsDisplay = {TAlarmDisplayRecord{1, Red}};
    ConfigItems() = {item};
    const QImage img = Paint();
    // A row is the measured text height plus the line spacing of 1.
    const int row = ConfigItems()[0].TextHeight + 1;
    const int valueX = layout.ValueColumnX;
    for (int j = 0; j < 3; ++j) {
        // Each band covers one row of the value column, from ValueColumnX to the canvas edge, to
        // test the value lines apart from the labels.
        const QRect rowArea(valueX, j * row, CanvasWidth - valueX, row);
        const bool alarmed = j == 1;
        EXPECT_EQ(ColourBox(img, Red, rowArea).isNull(), !alarmed) << "line " << j;
        EXPECT_EQ(ColourBox(img, Green, rowArea).isNull(), alarmed) << "line " << j;
        // Labels keep their colour.
        EXPECT_FALSE(ColourBox(img, Green, QRect(0, j * row, valueX - 5, row)).isNull()) << "label " << j;
    }
}

TEST_F(TextLayoutTest, ValueAlignmentAndWideRows)
{
    TConfigItem left = Item({"a"}, {"Left"}, Green);
    TConfigItem right = Item({"b"}, {"Right"}, Red);
    right.AlignRight = 1;
    TConfigItem wide = Item({"c"}, {"Wide"}, White);
    wide.Wide = true;
    wide.TextOffset = 10;
    ConfigItems() = {left, right, wide};
    const QImage img = Paint();
    const int row = ConfigItems()[0].TextHeight + 1;
    // The band starts 4 pixels left of the value column so a glyph starting slightly early is
    // still found.
    const QRect l = ColourBox(img, Green, QRect(layout.ValueColumnX - 4, 0, CanvasWidth, row));
    const QRect r = ColourBox(img, Red, QRect(0, row, CanvasWidth, row));
    const QRect w = ColourBox(img, White, QRect(0, 2 * row, CanvasWidth, row));
    ASSERT_FALSE(l.isNull());
    ASSERT_FALSE(r.isNull());
    ASSERT_FALSE(w.isNull());
    EXPECT_NEAR(l.left(), layout.ValueColumnX, 2);
    // A right-aligned value ends at the 5-pixel right margin, allowing up to 3 pixels of glyph
    // side bearing.
    EXPECT_LE(r.right(), CanvasWidth - 5);
    EXPECT_GE(r.right(), CanvasWidth - 5 - 3);
    // Wide rows skip the label column: left margin 5 plus TextOffset 10 gives x = 15.
    EXPECT_NEAR(w.left(), 5 + 10, 2) << "a wide row has no label and starts at the offset";
}

TEST_F(TextLayoutTest, SeparatorRuleSpansTheRowUnderTheText)
{
    TConfigItem item = Item({"S"}, {"x"}, White);
    item.Style = StyleSeparator;
    ConfigItems() = {item};
    const int toolbar = 30;
    const QImage img = Paint(toolbar);
    // The rule lies on the last pixel row of the text, shifted down by the toolbar height.
    const int y = toolbar + ConfigItems()[0].TextHeight - 1;
    const QRgb white = qRgb(255, 255, 255);
    // The rule covers x = 5 through 295 inclusive, the canvas less a 5-pixel margin on each side.
    // The checks just outside show it stops there.
    for (int x = 5; x <= CanvasWidth - 5; ++x)
        ASSERT_EQ(img.pixel(x, y), white) << "x " << x;
    EXPECT_NE(img.pixel(4, y), white);
    EXPECT_NE(img.pixel(CanvasWidth - 4, y), white);
}

TEST_F(TextLayoutTest, DoubleAmpersandShowsOneInCellsAndTwoWhenPositioned)
{
    // Draws on a fresh black strip so each rendering can be compared on its own.
    auto draw = [&](auto fn) {
        QImage img(CanvasWidth, 40, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        fn(p);
        return img;
    };
    TConfigItem item = Item({"x"}, {"x"}, White);
    ConfigItems() = {item};
    // Painting once leaves the layout with fonts and a paint context, which DrawCell and
    // DrawPositionedText rely on.
    Paint(); // fonts, context
    const QFont font = TFontCache::MakeFont(QStringLiteral("DejaVu Sans"), 10, 0, 96, 3);
    auto plain = [&](const QString &text) {
        return draw([&](QPainter &p) {
            p.setFont(font);
            p.setPen(Qt::white);
            // Reference renderings drawn directly with QPainter, giving the expected boxes for
            // "A&B" and "A&&B".
            p.drawText(QRect(5, 0, CanvasWidth - 10, 30), Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignTop, text);
        });
    };
    const QImage cell = draw([&](QPainter &p) {
        layout.SetItemFont(p, ConfigItems()[0]);
        layout.LayoutY = 0;
        layout.DrawCell(p, ConfigItems()[0], 0, 0, 0, White, false, 0, QStringLiteral("A&&B"));
    });
    const QRect one = ColourBox(plain(QStringLiteral("A&B")), White);
    const QRect two = ColourBox(plain(QStringLiteral("A&&B")), White);
    // The two references must differ in width, or the comparisons below could not tell them apart.
    ASSERT_LT(one.width(), two.width());
    // A cell shows "&&" as a single ampersand, matching the "A&B" reference pixel for pixel.
    EXPECT_EQ(ColourBox(cell, White), one);
    const QImage positioned = draw([&](QPainter &p) {
        layout.SetItemFont(p, ConfigItems()[0]);
        layout.DrawPositionedText(p, 5, 0, -1, 0, White, QChar(), false, QStringLiteral("A&&B"));
    });
    // Positioned text keeps both ampersands.
    EXPECT_EQ(ColourBox(positioned, White), two);
}

TEST_F(TextLayoutTest, PositionedItemFromRightAndBottomEdges)
{
    TConfigItem placed = Item({"p"}, {"Placed"}, Red);
    // xr and yb measure from the right and bottom edges; with align 'r' the text ends 10 pixels
    // from the right and starts 20 above the bottom.
    SetOption(placed, QStringLiteral("xr"), Variant(QStringLiteral("10")));
    SetOption(placed, QStringLiteral("yb"), Variant(QStringLiteral("20")));
    placed.Align = QLatin1Char('r');
    TConfigItem after = Item({"a"}, {"After"}, Green);
    TConfigItem free = Item({"f"}, {"Free"}, White);
    // Only x is given, so this item still takes its turn in the normal flow rather than being
    // placed.
    SetOption(free, QStringLiteral("x"), Variant(QStringLiteral("40"))); // x without y: flows
    ConfigItems() = {free, placed, after};
    const QImage img = Paint();
    const QRect r = ColourBox(img, Red);
    ASSERT_FALSE(r.isNull());
    EXPECT_LE(r.right(), CanvasWidth - 10);
    // Up to 3 pixels of bearing are allowed inside the 10-pixel right offset.
    EXPECT_GE(r.right(), CanvasWidth - 10 - 3);
    EXPECT_GE(r.top(), CanvasHeight - 20);
    EXPECT_LT(r.bottom(), CanvasHeight - 20 + ConfigItems()[1].TextHeight);
    const QRect a = ColourBox(img, Green, QRect(layout.ValueColumnX - 2, 0, CanvasWidth, CanvasHeight));
    ASSERT_FALSE(a.isNull());
    // The green value drawn after the placed item must be below it, so flowing resumes under the
    // placed row.
    EXPECT_GE(a.top(), CanvasHeight - 20 + ConfigItems()[1].TextHeight) << "the rows after it continue below it";
    const QRect f = ColourBox(img, White);
    ASSERT_FALSE(f.isNull());
    EXPECT_LT(f.bottom(), ConfigItems()[0].TextHeight) << "x without y flows in the first row";
}

// Drawing only reads the items (the list is not even detached from a copy of it); where each
// row went is kept by the layout.
TEST_F(TextLayoutTest, DrawingKeepsRowPlacesAndLeavesTheItemsAlone)
{
    TConfigItem hidden = Item({"h"}, {"1"});
    hidden.Hidden = 1;
    TConfigItem placed = Item({"p"}, {"P"});
    SetOption(placed, QStringLiteral("x"), Variant(QStringLiteral("40")));
    SetOption(placed, QStringLiteral("y"), Variant(QStringLiteral("100")));
    ConfigItems() = {Item({"a", "b"}, {"1", "2"}), hidden, Item({"c"}, {"3"}), placed};
    layout.PrepareFonts(*Options(), 96);
    // Keeps a copy that shares the list's data; if drawing wrote to the items, the list would
    // detach and stop sharing.
    const TConfigArray before = ConfigItems();
    Draw();
    EXPECT_TRUE(ConfigItems().isSharedWith(before)) << "drawing wrote into the items";
    const int row = ConfigItems()[0].TextHeight + 1; // line-spacing 1
    // RowTop gives the top of a row's text, one pixel below the row's start. Item 0 starts at 0,
    // so its top is 1.
    EXPECT_EQ(layout.RowTop(0), 1) << "a row of text: one below its top";
    EXPECT_EQ(layout.RowTop(1), 0) << "never shown";
    // Item 0 has two lines and the hidden item takes none, so item 2 starts at 2 * row and its top
    // is 2 * row + 1.
    EXPECT_EQ(layout.RowTop(2), 2 * row + 1);
    // An item with both x and y is placed at its y, here 100.
    EXPECT_EQ(layout.RowTop(3), 100);
    EXPECT_EQ(layout.RowTop(4), 0) << "no such item";
    // A row no longer shown keeps its last place; measuring again forgets all places.
    ConfigItems()[2].Hidden = 1;
    Draw();
    // Drawing again with item 2 hidden leaves its recorded place as it was.
    EXPECT_EQ(layout.RowTop(2), 2 * row + 1);
    layout.MeasureItems(96, 1, 3);
    // MeasureItems clears recorded places, so a row not drawn since reports 0.
    EXPECT_EQ(layout.RowTop(2), 0);
}

// A bar of 100 % fills its frame: the bar's first colour spans xc + 1 .. xe - 2.
TConfigItem FullBar(const QString &line, qint32 width, qint32 alignRight)
{
    TConfigItem item = Item({"Drive"}, {line});
    item.RawData.RawValues = {{Variant(100)}};
    item.AlignRight = alignRight;
    TChartData &c = item.ChartData;
    c.ChartType = ctBar;
    c.Max = Variant(qint64(100));
    c.Series1 = Variant(qint64(1));
    c.Color1 = c.Color2 = c.Color3 = Red;
    c.Height = 1;
    c.Border = true;
    c.Width = width;
    return item;
}

TEST_F(TextLayoutTest, InlineChartTakesTheRoomBetweenItsTexts)
{
    const QFont font = TFontCache::MakeFont(QStringLiteral("DejaVu Sans"), 10, 0, 96);
    const QFontMetrics fm(font);
    const auto inlineWidth = [&](const QString &t) {
        // Each text beside the chart is measured with a trailing space and with mnemonics shown.
        // An empty text takes no room.
        return t.isEmpty() ? 0 : fm.size(Qt::TextSingleLine | Qt::TextShowMnemonic, t + QLatin1Char(' ')).width();
    };
    // The 5-pixel right margin.
    const int right = CanvasWidth - 5;
    struct Case
    {
        const char *name;
        const char *line;
        qint32 width;
        qint32 align;
        std::function<int(int valueX, int wb, int wa)> chartStart;
        std::function<int(int valueX, int wb, int wa)> chartEnd;
    };
    // Each case gives where the chart frame should start and end, from the value column x, the
    // width of the text before the marker (wb) and the width after it (wa).
    const Case cases[] = {
        {"width 0: stretched to the right margin less the second text", "50 %chart% 80%", 0, 0,
         [](int x, int wb, int) { return x + wb; }, [&](int, int, int wa) { return right - wa; }},
        {"width 100, left", "50 %CHART% 80%", 100, 0, [](int x, int wb, int) { return x + wb; },
         [](int x, int wb, int) { return x + wb + 100; }},
        {"width 100, right aligned: the group ends at the margin", "50 %chart% 80%", 100, 1,
         [&](int, int, int wa) { return right - wa - 100; }, [&](int, int, int wa) { return right - wa; }},
        {"width 100, centred", "50 %chart% 80%", 100, 2,
         [&](int x, int wb, int wa) { return x + wb + (right - (x + wb + 100 + wa)) / 2; },
         [&](int x, int wb, int wa) { return x + wb + 100 + (right - (x + wb + 100 + wa)) / 2; }},
        {"the chart alone", "%chart%", 0, 0, [](int x, int, int) { return x; }, [&](int, int, int) { return right; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConfigItems() = {FullBar(QString::fromUtf8(c.line), c.width, c.align)};
        const QImage img = Paint();
        const QString line = QString::fromUtf8(c.line);
        // The marker is found without regard to case, so "%CHART%" works like "%chart%".
        const qsizetype at = line.indexOf(QStringLiteral("%chart%"), 0, Qt::CaseInsensitive);
        const int wb = inlineWidth(line.left(at));
        // 7 is the length of "%chart%", so this takes the text after the marker.
        const int wa = inlineWidth(line.mid(at + 7));
        const QRect bar = ColourBox(img, Red);
        ASSERT_FALSE(bar.isNull());
        // The fill starts one pixel inside the frame, so bar.left() - 1 is the frame's start.
        EXPECT_EQ(bar.left() - 1, c.chartStart(layout.ValueColumnX, wb, wa));
        // The fill ends two pixels before the frame's end, so bar.right() + 2 is the frame's end.
        EXPECT_EQ(bar.right() + 2, c.chartEnd(layout.ValueColumnX, wb, wa));
        // The texts beside it are drawn (in the line's colour, here green).
        if (wb > 0) {
            EXPECT_FALSE(ColourBox(img, Green, QRect(0, 0, bar.left(), CanvasHeight)).isNull());
        }
        if (wa > 0) {
            EXPECT_FALSE(ColourBox(img, Green, QRect(bar.right() + 1, 0, CanvasWidth, CanvasHeight)).isNull());
        }
    }
}

TEST_F(TextLayoutTest, ChartWiderThanAnyScreenEndsAtTheCanvas)
{
    // Extreme widths of both signs, with every alignment, must still paint. Only the positive,
    // left-aligned case has a position to check.
    for (qint32 width : {std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::min()}) {
        for (qint32 align : {0, 1, 2}) {
            ConfigItems() = {FullBar(QStringLiteral("a %chart% b"), width, align)};
            const QImage img = Paint();
            if (width > 0 && align == 0) {
                // The bar starts after the text and runs to the last column, 299.
                EXPECT_EQ(ColourBox(img, Red).right(), CanvasWidth - 1) << "the bar runs off the canvas";
            }
        }
    }
}

TEST_F(TextLayoutTest, ChartsOfSeveralRowsMoveTheRowsBelow)
{
    TConfigItem tall = FullBar(QStringLiteral("%chart%"), 0, 0);
    tall.RawData.Results = {QStringLiteral("%chart%"), QStringLiteral("after")};
    // Two lines: the chart alone, then "after"; the second line has no label.
    tall.RawData.Text = {QStringLiteral("Drive"), QString()};
    tall.ChartData.Height = 3;
    // Without values there is nothing to chart: the marker leaves an empty line.
    TConfigItem empty = FullBar(QStringLiteral("x %chart% y"), 0, 0);
    empty.RawData.RawValues.clear();
    ConfigItems() = {tall, Item({"next"}, {"1"}), empty};
    layout.PrepareFonts(*Options(), 96);
    const int row = ConfigItems()[0].TextHeight + 1;
    const QImage img = Draw();
    // Item 0's own two lines plus 2 more rows for a chart 3 rows high gives 4 rows before item 1,
    // whose top is then 1 + 4 * row.
    EXPECT_EQ(layout.RowTop(1), 1 + (2 + 3 - 1) * row) << "two lines, the chart two rows taller";
    // The bar is (row * 3 - 1 - 2), even, thick, in a frame two pixels thicker.
    const QRect bar = ColourBox(img, Red);
    // The fill is three rows less 3 pixels, rounded down to even; with a row of 16 that is 48 - 3
    // = 45, and 45 & ~1 = 44.
    EXPECT_EQ(bar.height(), (3 * row - 3) & ~1);
    // 4 rows for the tall item, 1 for "next" and 1 for the empty-chart item: 6 rows in all.
    EXPECT_EQ(layout.CalculateTotalHeight(*Options(), TEdges{0, 0, 800, 600}, false, 0), (2 + 2) * row + row + row);
    // The empty-chart line still draws its "x" and "y" texts in green.
    EXPECT_FALSE(ColourBox(img, Green, QRect(0, layout.RowTop(2) - 1, CanvasWidth, row)).isNull()) << "its texts";
}

TEST_F(TextLayoutTest, FontsAreBuiltOncePerFaceSizeAndStyle)
{
    TConfigItem bold = Item({"b"}, {"1"});
    bold.Style = StyleBold;
    ConfigItems() = {Item({"a"}, {"1"}), Item({"b"}, {"2"}), bold};
    Paint();
    // One regular and one bold font are needed. Painting again must reuse them, so the cache stays
    // at 2.
    const qsizetype fonts = layout.Fonts().Size();
    Paint();
    Paint();
    EXPECT_EQ(layout.Fonts().Size(), fonts);
    EXPECT_EQ(fonts, 2);
}

} // namespace
