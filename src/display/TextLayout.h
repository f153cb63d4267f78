#pragma once

#include "core/ItemModel.h"
#include "display/CellText.h"
#include "display/FontCache.h"
#include "display/WindowGeometry.h"

#include <QString>

#include <memory>

class QPainter;
class TItemControls;
struct TOptions;

// What one layout pass needs to know about the window.
struct TPaintContext
{
    int ClientWidth = 0;
    int ClientHeight = 0;
    int ToolbarHeight = 0; // content starts below it
    int Dpi = 96;
    std::shared_ptr<const TOptions> Options;
    // Places the buttons and navigation controls of the rows; none: rows without controls.
    TItemControls *Controls = nullptr;
};

// Turns ConfigItems into one painted frame: row heights, the label column, the content
// height, and the rows of the current page drawn in two columns with each item's font,
// colours, alignment and style. Main thread only.
class TTextLayout
{
public:
    // TextHeight of every item (and of the items on its Next chain) at density `dpi`.
    void MeasureItems(int dpi, int lineSpacing, int quality);
    // Measures the items and sets the label column width.
    void PrepareFonts(const TOptions &options, int dpi);
    // Height of the current page's content in pixels (at least 1).
    int CalculateTotalHeight(const TOptions &options, const TEdges &workArea, bool positionFixed,
                             int contentHeight) const;
    // Draws the rows of the current page; the painter's device is the canvas. Where each row
    // went is kept here (RowTop); of the items only the display sizes of controls, pictures and
    // boxes change (TextHeight, TextWidth).
    void UpdateTextEntries(QPainter &painter, const TPaintContext &context);
    // Top of the row of ConfigItems[index] in content coordinates, as the last drawing placed
    // it (a row of text: one below its top); 0 for a row not placed since the items were last
    // measured. An item not shown keeps the place it had last.
    int RowTop(qsizetype index) const { return m_rowTops.value(index, 0); }

    static int RowHeight(const TConfigItem &item);

    // Painting helpers, in canvas pixels; they use the font set by the last SetItemFont.
    void SetItemFont(QPainter &painter, const TConfigItem &item);
    void DrawCell(QPainter &painter, const TConfigItem &item, int column, int offset, int width, qint32 colour,
                  bool rightToLeft, int align, const QString &text);
    void DrawPositionedText(QPainter &painter, int x, int y, int width, int angle, qint32 colour, QChar anchor,
                            bool rightToLeft, const QString &text);

    int LabelColumnWidth = 0;
    int ValueColumnX = 0;
    // Running vertical position of the next row, in content coordinates.
    int LayoutY = 0;

    TFontCache &Fonts() { return m_fonts; }

private:
    int CalcYPos(int y) const { return y + m_context.ToolbarHeight; }
    // Both draw one item at the running position and return the top of its row.
    // Controls and pictures write their measured size into the item (TextHeight, TextWidth).
    int DrawFlowingItem(QPainter &painter, TConfigItem &item, bool rightToLeft);
    int DrawPositionedItem(QPainter &painter, TConfigItem &item, bool rightToLeft);
    // A value line holding "%chart%" at `marker`: the text before it, chart number `number`
    // of the item (the bar or history of that value row) in the room left, the text after it.
    void DrawInlineChart(QPainter &painter, const TConfigItem &item, const QString &line, qsizetype marker,
                         qint32 colour, bool rightToLeft, int number);
    // An IMAGE item's picture at the running position; its rows reserved in its lines.
    void PlaceFlowingImage(QPainter &painter, TConfigItem &item);
    // Width of a text and one blank in the current font (0 for no text).
    int MeasureInlineText(const QString &text) const;
    // The pixels a chart of `rows` rows of text adds below its first row.
    int ExtraChartRows(const TConfigItem &item, int rows) const;

    TFontCache m_fonts;
    TCellText m_cellText;
    std::shared_ptr<const TFontEntry> m_font;
    TPaintContext m_context;
    int m_lineSpacing = 0;
    QList<int> m_rowTops; // by position in ConfigItems
};

// Hides every item's control and marks its chart objects invisible.
void HideControls();
