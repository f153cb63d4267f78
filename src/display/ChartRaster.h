#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

// A small off-screen picture for one chart, drawn pixel by pixel: charts are made of many tiny
// shapes (a hundred bars or faces per series), for which a painter's per-call cost would be
// far above the cost of the pixels. Coordinates are those of the canvas; `area` is the part
// of it the picture covers. Every drawing is clipped to the clip rectangle (the whole area
// at first). Colours are QRgb values.
class TChartRaster
{
public:
    explicit TChartRaster(const QRect &area);

    void SetClip(const QRect &clip) { m_clip = clip.intersected(m_area); }
    // The pixels x1..x2-1, y1..y2-1 (corners in any order).
    void Fill(int x1, int y1, int x2, int y2, QRgb colour);
    // The outline of that box (filled when it is two pixels or less across).
    void Outline(int x1, int y1, int x2, int y2, QRgb colour);
    // The pixels of column x from ya to yb, both included, in any order.
    void Column(int x, int ya, int yb, QRgb colour);
    // A line from a to b, both ends included.
    void Line(QPoint a, QPoint b, QRgb colour);

    const QImage &Picture() const { return m_picture; }
    QRect Area() const { return m_area; }

private:
    void Plot(int x, int y, QRgb colour)
    {
        if (m_clip.contains(x, y))
            Row(y)[x - m_area.left()] = colour | 0xff000000u;
    }
    QRgb *Row(int y) { return reinterpret_cast<QRgb *>(m_bits + qsizetype(y - m_area.top()) * m_stride); }

    QRect m_area;
    QRect m_clip;
    QImage m_picture;
    uchar *m_bits = nullptr; // the picture's pixels, taken once
    qsizetype m_stride = 0;
};
