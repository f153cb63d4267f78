/*
 * Lays out and paints the items of the current page, either flowing one below another or at
 * explicit coordinates. PrepareFonts measures each item's row height and the label column width
 * before painting. UpdateTextEntries then walks every item each frame and hands it to
 * DrawFlowingItem or DrawPositionedItem. Those draw label and value cells, inline or placed
 * charts, pictures, boxes and buttons, advancing LayoutY as they go. Each row's top is kept in
 * m_rowTops so inactive button rows can still place their buttons. CalculateTotalHeight sums the
 * same row heights to size the window, and HideControls hides every control and chart.
 */
#include "display/TextLayout.h"

#include "config/Options.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/ChartHistory.h"
#include "core/Scale.h"
#include "core/SharedState.h"
#include "display/BgrColor.h"
#include "display/ChartDraw.h"
#include "display/ItemControls.h"
#include "display/Navigation.h"
#include "display/PictureItems.h"
#include "engine/Expressions.h"
#include "engine/UserVariables.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {

// Item kinds are compared without regard to case, so "button" and "BUTTON" match.
bool IsId(const TConfigItem &item, const char *id)
{
    return item.ID.compare(QLatin1String(id), Qt::CaseInsensitive) == 0;
}

bool Shown(const TConfigItem &item)
{
    return item.Active && item.Hidden == 0 && item.Page == CurrentPage();
}

int HorizontalFlag(int align)
{
    switch (align) {
    case 1:
        return Qt::AlignRight;
    case 2:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

const QString ChartMarker = QStringLiteral("%chart%");

// These four kinds store display sizes in their own item while painting, so UpdateTextEntries
// fetches them through mutable, detaching access.
bool WritesItsSize(const TConfigItem &item)
{
    return IsId(item, "BUTTON") || IsId(item, "NAV") || IsId(item, "IMAGE") || IsId(item, "BOX");
}

} // namespace

void TTextLayout::MeasureItems(int dpi, int lineSpacing, int quality)
{
    // New heights (or new items) move every row: the places of the last drawing are gone.
    m_rowTops.clear();
    try {
        auto measure = [&](TConfigItem &item) {
            // Single-line measuring gives the line height of the font whatever the text, so
            // the three texts (description, template, label template) share it.
            const auto font = m_fonts.Get(item.FontFace, item.FontSize, item.Style, dpi, quality);
            item.TextHeight = font->Metrics.height() + lineSpacing;
        };
        for (TConfigItem &item : ConfigItems()) {
            measure(item);
            // Linked Next items, such as the further buttons of a BUTTON row, are measured too,
            // because RowHeight takes the maximum over them.
            for (TConfigItem *p = item.Next.get(); p; p = p->Next.get())
                measure(*p);
        }
    } catch (const std::exception &e) {
        // An exception stops measuring the remaining items and is only logged.
        WriteLog(QStringLiteral("MeasureItems"), QString(), e, logError);
    }
}

void TTextLayout::PrepareFonts(const TOptions &options, int dpi)
{
    WriteLog(QStringLiteral("PrepareFonts"), QString(), logUI);
    MeasureItems(dpi, options.lineSpacing, options.fontQuality);
    // A configured column width takes priority and is scaled for the dpi. Otherwise the width is
    // the widest label among active, visible, non-COMMENT items, plus 4 pixels.
    if (options.column1Width > -1) {
        LabelColumnWidth = ScaleValue(options.column1Width, dpi);
        return;
    }
    // With no items, the previous label column width is kept.
    if (ConfigItems().isEmpty())
        return;
    int widest = 0;
    for (const TConfigItem &item : ConfigItems()) {
        if (IsId(item, "COMMENT") || !item.Active || item.Hidden != 0)
            continue;
        const auto font = m_fonts.Get(item.FontFace, item.FontSize, item.Style, dpi, options.fontQuality);
        widest = qMax(widest, font->Metrics.horizontalAdvance(item.Desc) + 4);
    }
    LabelColumnWidth = widest;
}

int TTextLayout::RowHeight(const TConfigItem &item)
{
    // A BUTTON row is as tall as the tallest of its chained items that have a control; with no
    // controls it is 0.
    if (!IsId(item, "BUTTON"))
        return item.TextHeight;
    int h = 0;
    for (const TConfigItem *p = &item; p; p = p->Next.get()) {
        if (p->Control)
            h = qMax(h, p->TextHeight);
    }
    return h;
}

int TTextLayout::CalculateTotalHeight(const TOptions &options, const TEdges &workArea, bool positionFixed,
                                      int contentHeight) const
{
    // An option height of 0 fills the work area, and a positive height is scaled. A negative
    // height is derived: the content height when the position is fixed, otherwise the sum of rows
    // below.
    if (options.height == 0)
        return std::abs(workArea.Height());
    if (options.height > -1)
        return ScaleValue(options.height);
    if (positionFixed)
        return contentHeight;
    const int spacing = options.lineSpacing;
    qint64 h = 0;
    try {
        for (const TConfigItem &item : ConfigItems()) {
            if (!Shown(item))
                continue;
            if (IsId(item, "BUTTON")) {
                h += RowHeight(item) + spacing;
            } else if (IsId(item, "NAV") || IsId(item, "BOX")) {
                h += item.TextHeight + spacing;
            } else {
                // Ordinary items take one row per result line. A chart adds Height - 1 further
                // rows for each raw value series: with rows of 20, two results, one raw series and
                // chart height 3, the total is 40 + 40 = 80.
                const qint64 row = item.TextHeight + spacing;
                const qsizetype lines = item.RawData.Results.size();
                h += row * lines;
                if (item.ChartData.ChartType != ctNone && lines > 0 && item.ChartData.Height > 1)
                    h += row * (item.ChartData.Height - 1) * item.RawData.RawValues.size();
            }
        }
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("CalculateTotalHeight"), QString(), e, logError);
    }
    // The sum is kept between 1 and 2^20 pixels and computed in 64 bits, so no overflow reaches
    // the int result.
    if (h <= 0)
        h = 1;
    const int result = int(qMin<qint64>(h, 1 << 20));
    WriteLog(QStringLiteral("CalculateTotalHeight"), QString::number(result), logDebug);
    return result;
}

void TTextLayout::SetItemFont(QPainter &painter, const TConfigItem &item)
{
    // The font is kept in m_font, which DrawPositionedText and MeasureInlineText read for their
    // measurements.
    auto font = m_fonts.Get(item.FontFace, item.FontSize, item.Style, m_context.Dpi,
                            m_context.Options ? m_context.Options->fontQuality : 4);
    // Always hand the font to the painter: a new painter may sit at the address of the last
    // one, so the address cannot tell whether it already has this font.
    m_font = std::move(font);
    painter.setFont(m_font->Font);
}

void TTextLayout::DrawCell(QPainter &painter, const TConfigItem &item, int column, int offset, int width,
                           qint32 colour, bool rightToLeft, int align, const QString &text)
{
    const TOptions &o = *m_context.Options;
    // The cell spans the current row, from LayoutY down through the row height plus the line
    // spacing.
    const int top = CalcYPos(LayoutY);
    const int bottom = top + RowHeight(item) + o.lineSpacing;
    int left;
    int right;
    // Column 1 is the label column and ends 5 pixels before ValueColumnX. Column 2 runs from
    // ValueColumnX to 5 pixels short of the client width. Any other value spans both columns.
    switch (column) {
    case 1:
        left = o.displayOffsetX + offset + 5;
        right = ValueColumnX - 5;
        break;
    case 2:
        left = ValueColumnX + offset;
        right = m_context.ClientWidth - 5;
        break;
    default:
        left = o.displayOffsetX + offset + 5;
        right = m_context.ClientWidth - 5;
        break;
    }
    // A positive width overrides the right edge. No text is drawn when no room is left.
    if (width > 0)
        right = left + width;
    const QColor c = BgrToColor(colour);
    if (!text.isEmpty() && right > left) {
        painter.setPen(c);
        painter.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        m_cellText.Draw(painter, QRect(left, top, right - left, bottom - top), HorizontalFlag(align), text);
    }
    // The separator style draws a full-width line on the last pixel row of the item's text height.
    if (item.Style & StyleSeparator) {
        painter.setPen(c);
        const int y = top + item.TextHeight - 1;
        painter.drawLine(o.displayOffsetX + 5, y, m_context.ClientWidth - 5, y);
    }
}

void TTextLayout::DrawPositionedText(QPainter &painter, int x, int y, int width, int angle, qint32 colour,
                                     QChar anchor, bool rightToLeft, const QString &text)
{
    // Negative coordinates or colour, or no font selected yet in this frame, draw nothing.
    if (x < 0 || y < 0 || colour < 0 || !m_font)
        return;
    const QFontMetrics &fm = m_font->Metrics;
    int w = fm.horizontalAdvance(text);
    const int h = fm.height();
    // A non-negative width replaces the measured text width, which also changes the centre and
    // right anchoring.
    if (width >= 0)
        w = width;
    int left = x;
    if (anchor == QLatin1Char('c'))
        left = x - w / 2;
    else if (anchor == QLatin1Char('r'))
        left = x - w;
    painter.setPen(BgrToColor(colour));
    painter.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // Angles below 1 draw straight text. AlignAbsolute keeps left alignment on the left even in
    // right-to-left text.
    if (angle < 1) {
        painter.drawText(QRect(left, y, w, h), Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop,
                         text);
        return;
    }
    // Turned text: counter-clockwise by `angle` degrees about its starting point.
    painter.save();
    painter.translate(left, y);
    painter.rotate(-angle);
    // The baseline sits at the ascent, so the top of the turned text meets its anchor point.
    painter.drawText(QPoint(0, fm.ascent()), text);
    painter.restore();
}

void TTextLayout::UpdateTextEntries(QPainter &painter, const TPaintContext &context)
{
    m_context = context;
    // m_font is cleared each frame, so no font from the previous frame is used before SetItemFont
    // runs.
    m_font.reset();
    m_cellText.NextFrame();
    if (!m_context.Options)
        m_context.Options = Options();
    const TOptions &o = *m_context.Options;
    m_lineSpacing = o.lineSpacing;
    WriteLog(QStringLiteral("UpdateTextEntries"), QString::number(ConfigItems().size()), logUI);
    LayoutY = o.displayOffsetY;
    // m_rowTops holds the last drawn top for each item index. Resizing keeps the earlier tops
    // across frames; MeasureItems clears them when heights change.
    m_rowTops.resize(ConfigItems().size());
    for (qsizetype i = 0; i < ConfigItems().size(); ++i) {
        // Only controls, pictures and boxes write their display sizes into their item; every
        // other row is read through the shared list without detaching it. The drawing code
        // writes only into items of those four kinds.
        const TConfigItem &shared = std::as_const(ConfigItems()).at(i);
        TConfigItem &item = WritesItsSize(shared) ? ConfigItems()[i] : const_cast<TConfigItem &>(shared);
        try {
            if (!item.Active && IsId(item, "BUTTON")) {
                // Its buttons are updated where the row was last (an inactive one hides).
                if (m_context.Controls && item.Page == CurrentPage()) {
                    // The y position is the top last recorded for this row, or 0 if the row was
                    // never drawn.
                    const int y = CalcYPos(m_rowTops.value(i, 0));
                    for (TConfigItem *p = &item; p; p = p->Next.get())
                        m_context.Controls->SetButton(*p, y, 0, m_context.ClientWidth - 5, y);
                }
                continue;
            }
            if (!Shown(item))
                continue;
            SetItemFont(painter, item);
            // ValueColumnX is set before drawing because DrawCell, PlaceFlowingImage and
            // DrawInlineChart all read it.
            ValueColumnX = o.displayOffsetX + 5 + LabelColumnWidth;
            const bool rtl = OptionBool(item, QStringLiteral("font-rtl"), o.fontRtl);
            // An item is positioned only when it has both a horizontal option (x or xr) and a
            // vertical one (y or yb); otherwise it flows.
            const bool positioned = (OptionExists(item, QStringLiteral("x")) || OptionExists(item, QStringLiteral("xr"))) &&
                                    (OptionExists(item, QStringLiteral("y")) || OptionExists(item, QStringLiteral("yb")));
            m_rowTops[i] = positioned ? DrawPositionedItem(painter, item, rtl) : DrawFlowingItem(painter, item, rtl);
        } catch (const std::exception &e) {
            // A failing item is logged and skipped, and the items after it are still drawn.
            WriteLog(QStringLiteral("UpdateTextEntries"), item.uid, e, logError);
        }
    }
}

int TTextLayout::DrawFlowingItem(QPainter &painter, TConfigItem &item, bool rtl)
{
    const TOptions &o = *m_context.Options;
    const int top = LayoutY;
    const bool button = IsId(item, "BUTTON");
    // Button and navigation rows draw their label unless they are wide, then hand placement to the
    // controls object and advance by one row.
    if (button || IsId(item, "NAV")) {
        if (!item.Wide && !item.Desc.isEmpty())
            DrawCell(painter, item, 1, item.TextOffset, 0, item.ColourLeft, rtl, item.AlignLeft,
                     ReplaceUserVariables(item.Desc));
        if (TItemControls *controls = m_context.Controls) {
            const int y = CalcYPos(LayoutY);
            if (button) {
                // A wide button row starts at the scaled display offset plus the text offset
                // instead of at the value column.
                const int left = item.Wide ? ScaleValue(o.displayOffsetX + 5 + item.TextOffset) : ValueColumnX;
                for (TConfigItem *p = &item; p; p = p->Next.get())
                    controls->SetButton(*p, y, left, m_context.ClientWidth - 5, y);
            } else {
                controls->SetNav(item, o.displayOffsetX, y, m_context.ClientWidth, o.formColor);
            }
        }
        LayoutY += (button ? RowHeight(item) : item.TextHeight) + o.lineSpacing;
        return top;
    }
    if (IsId(item, "IMAGE"))
        PlaceFlowingImage(painter, item);
    const TItemData &d = item.RawData;
    const bool charted = item.ChartData.ChartType != ctNone && !d.RawValues.isEmpty();
    // A marker with no chart to draw keeps its row empty.
    const bool chartPending = !charted && (item.ChartData.ChartType != ctNone || OptionExists(item, QStringLiteral("chart")));
    int chartNumber = 0;
    for (qsizetype j = 0; j < d.Results.size(); ++j) {
        if (!item.Wide && j < d.Text.size())
            DrawCell(painter, item, 1, item.TextOffset, 0, item.ColourLeft, rtl, item.AlignLeft, d.Text.at(j));
        qint32 colour = item.ColourRight;
        // If several alarm records name the same line, the last one sets the colour.
        for (const TAlarmDisplayRecord &a : item.AlarmsDisplay) {
            if (a.DisplayLine == j)
                colour = a.Colour;
        }
        QString line = d.Results.at(j);
        const qsizetype marker = line.indexOf(ChartMarker, 0, Qt::CaseInsensitive);
        // Each line holding a %chart% marker, matched without regard to case, gets the next chart
        // number, so the second charted line draws chart 1.
        if (charted && marker >= 0) {
            DrawInlineChart(painter, item, line, marker, colour, rtl, chartNumber++);
        } else {
            if (chartPending && marker >= 0)
                line.remove(ChartMarker, Qt::CaseInsensitive);
            DrawCell(painter, item, item.Wide ? 0 : 2, item.TextOffset, item.TextWidth, colour, rtl, item.AlignRight, line);
        }
        // Each result line advances one row, on top of any extra chart rows that DrawInlineChart
        // added.
        LayoutY += item.TextHeight + o.lineSpacing;
    }
    return top + 1;
}

void TTextLayout::PlaceFlowingImage(QPainter &painter, TConfigItem &item)
{
    if (!item.Image || item.Image->isNull())
        return;
    try {
        const TOptions &o = *m_context.Options;
        const QSize picture(ScaleValue(item.Image->width()), ScaleValue(item.Image->height()));
        const TImagePlace place =
            FlowingImagePlace(ReadImageRequest(item), picture, item.TextHeight, CalcYPos(LayoutY), o.displayOffsetX,
                              ValueColumnX, m_context.ClientWidth - 5, item.Wide, item.Align);
        DrawPicture(painter, *item.Image, place.Rect);
        // The rows under the picture are kept free (empty label and value lines).
        TItemData &d = item.RawData;
        // The label and value lists are padded with empty strings up to the picture's row count,
        // so the flowing loop advances under the picture. A picture covering 3 rows with one
        // result line leaves two empty rows.
        const qsizetype rows = qMax<qsizetype>(qMax<qsizetype>(place.Rows, d.Text.size()), d.Results.size());
        while (d.Text.size() < rows)
            d.Text.append(QString());
        while (d.Results.size() < rows)
            d.Results.append(QString());
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("SetImage"), item.uid, e, logError);
    }
}

int TTextLayout::MeasureInlineText(const QString &text) const
{
    if (text.isEmpty() || !m_font)
        return 0;
    // A trailing space is measured with the text, so the width includes one space's advance.
    return m_font->Metrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, text + QLatin1Char(' ')).width();
}

int TTextLayout::ExtraChartRows(const TConfigItem &item, int rows) const
{
    // This is the extra height of a chart taller than one row. Rows of 20 plus spacing 2 with
    // chart height 3 give 44; a chart height of 0 gives -22.
    const qint64 extra = qint64(item.TextHeight + m_lineSpacing) * (qint64(rows) - 1);
    return int(std::clamp<qint64>(extra, -(1 << 20), 1 << 20));
}

void TTextLayout::DrawInlineChart(QPainter &painter, const TConfigItem &item, const QString &line, qsizetype marker,
                                  qint32 colour, bool rtl, int number)
{
    const TOptions &o = *m_context.Options;
    const QString before = line.left(marker);
    const QString after = line.mid(marker + ChartMarker.size());
    const int wb = MeasureInlineText(before);
    const int wa = MeasureInlineText(after);
    const int right = m_context.ClientWidth - 5;
    // Widths beyond any screen are taken as 2^20 pixels, so that no edge overflows.
    const int width = std::clamp(item.ChartData.Width, -(1 << 20), 1 << 20);
    int x0 = item.Wide ? o.displayOffsetX : ValueColumnX;
    // The chart starts after the text before the marker, and the text after the marker follows the
    // chart.
    int xc = x0 + wb;
    int xe = xc + width;
    const int end = xe + wa;
    // For a fixed-width chart, right alignment shifts all three edges so the trailing text ends at
    // right; centring shifts them by half that gap. With right 500 and end 400, the shift is 100
    // or 50.
    if (width == 0) {
        // The chart takes the room the texts leave.
        xe = right - wa;
    } else if (item.AlignRight == 1 || item.AlignRight == 2) {
        const int shift = item.AlignRight == 1 ? right - end : (right - end) / 2;
        x0 += shift;
        xc += shift;
        xe += shift;
    }
    if (!before.isEmpty())
        DrawCell(painter, item, 0, x0 - 5, xc - x0, colour, rtl, item.AlignRight, before);
    const TChartBox box{xc, CalcYPos(LayoutY), xe - xc, 0};
    if (item.ChartData.ChartType == ctBar)
        DrawBarChart(painter, item, number, box, colour, o.formColor, 0, m_context.ClientWidth, o.lineSpacing);
    else
        DrawChart(painter, item, number, box, colour, o.formColor, o.lineSpacing);
    // LayoutY grows by the extra chart rows before the trailing text is drawn, so that text lands
    // on the chart's last row.
    LayoutY += ExtraChartRows(item, item.ChartData.Height);
    if (!after.isEmpty())
        DrawCell(painter, item, 0, xe, 0, colour, rtl, item.AlignRight, after);
}

int TTextLayout::DrawPositionedItem(QPainter &painter, TConfigItem &item, bool rtl)
{
    const TOptions &o = *m_context.Options;
    auto eval = [&](const char *key) {
        return EvalInt(OptionText(item, QLatin1String(key), QStringLiteral("-1")), -1);
    };
    // Coordinates are expressions that default to -1 when absent. All are scaled except y, which
    // is scaled only when positive, so a -1 stays -1.
    int x = ScaleValue(eval("x"));
    const int xr = ScaleValue(eval("xr"));
    int y = eval("y");
    if (y > 0)
        y = ScaleValue(y);
    const int yb = ScaleValue(eval("yb"));
    // xr and yb measure from the right and bottom client edges and apply only when x or y is
    // missing. A y that is still -1 continues at the current row.
    if (x < 0 && xr >= 0)
        x = m_context.ClientWidth - xr;
    if (y < 0 && yb >= 0)
        y = m_context.ClientHeight - yb;
    if (y == -1)
        y = LayoutY;
    // Positioned items move LayoutY, so flowing items after them continue below.
    LayoutY = y;
    const int top = LayoutY;
    if (IsId(item, "BOX") || IsId(item, "IMAGE") || IsId(item, "BUTTON") || IsId(item, "NAV")) {
        if (IsId(item, "BOX")) {
            // The box's drawn height becomes its row height, which the advance below uses.
            item.TextHeight = DrawBox(painter, item, x, CalcYPos(LayoutY), m_context.ClientWidth);
        } else if (IsId(item, "IMAGE") && item.Image && !item.Image->isNull()) {
            try {
                const int width = EvalInt(OptionText(item, QStringLiteral("width"), QStringLiteral("0")), 0);
                const int height = EvalInt(OptionText(item, QStringLiteral("height"), QStringLiteral("0")), 0);
                const QRect r = PositionedImageRect(width == -1 ? -1 : ScaleValue(width), ScaleValue(height),
                                                    OptionBool(item, QStringLiteral("aspect"), true), item.Image->size(),
                                                    x, CalcYPos(LayoutY), m_context.ClientWidth, item.Align);
                DrawPicture(painter, *item.Image, r);
            } catch (const std::exception &e) {
                WriteLog(QStringLiteral("SetImageXY"), item.uid, e, logError);
            }
        }
        if (TItemControls *controls = m_context.Controls) {
            if (IsId(item, "BUTTON"))
                controls->SetButtonXY(item, x, CalcYPos(LayoutY), CalcYPos(LayoutY));
            else if (IsId(item, "NAV"))
                controls->SetNavXY(item, x, CalcYPos(LayoutY), o.formColor);
        }
        LayoutY += item.TextHeight + o.lineSpacing;
        return top;
    }
    if (IsId(item, "CHART")) {
        // Rows comes from the chart's own placement when a chart type is set; otherwise it is the
        // chart height, at least 1.
        int rows = qMax(item.ChartData.Height, 1);
        if (item.ChartData.ChartType != ctNone) {
            const TPlacedChart placed = SetChartXY(item, x, CalcYPos(LayoutY), o.lineSpacing);
            rows = placed.heightRows;
            if (item.ChartData.ChartType == ctBar)
                DrawBarChart(painter, item, 0, placed.box, item.ColourRight, o.formColor,
                             OptionInt(item, QStringLiteral("orientation"), 0), m_context.ClientWidth, o.lineSpacing);
            else
                DrawChart(painter, item, 0, placed.box, item.ColourRight, o.formColor, o.lineSpacing);
            LayoutY += ExtraChartRows(item, rows);
        }
        // The returned top is taken after the extra rows. The next row follows the chart's rows
        // times the text height, clamped to 2^20.
        const int chartTop = LayoutY;
        LayoutY += int(std::clamp<qint64>(qint64(item.TextHeight) * rows, 0, 1 << 20)) + o.lineSpacing;
        return chartTop;
    }
    const int angle = OptionInt(item, QStringLiteral("angle"), 0);
    const TItemData &d = item.RawData;
    for (qsizetype j = 0; j < d.Results.size(); ++j) {
        qint32 colour = item.ColourRight;
        for (const TAlarmDisplayRecord &a : item.AlarmsDisplay) {
            if (a.DisplayLine == j)
                colour = a.Colour;
        }
        // Charts are drawn only by CHART items here; a marker elsewhere leaves no text.
        QString line = d.Results.at(j);
        line.remove(ChartMarker, Qt::CaseInsensitive);
        DrawPositionedText(painter, x, CalcYPos(LayoutY), item.TextWidth, angle, colour, item.Align, rtl, line);
        // Positioned text lines step by the scaled line spacing, whereas flowing rows add the
        // unscaled spacing.
        LayoutY += item.TextHeight + ScaleValue(o.lineSpacing);
    }
    return top;
}

void HideControls()
{
    try {
        // Iterating through std::as_const keeps the implicitly shared list from detaching.
        for (const TConfigItem &item : std::as_const(ConfigItems())) {
            for (const TConfigItem *p = &item; p; p = p->Next.get()) {
                // A control is either a widget, which is hidden directly, or a TNavigation, whose
                // three buttons are hidden together.
                if (auto *w = qobject_cast<QWidget *>(p->Control))
                    w->hide();
                else if (auto *nav = qobject_cast<TNavigation *>(p->Control))
                    nav->SetVisible(false);
            }
            if (const auto &charts = item.ChartData.Charts) {
                for (qsizetype i = 0; i < charts->size(); ++i)
                    charts->at(i).Visible = false;
            }
        }
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("HideControls"), QString(), e, logError);
    }
}
