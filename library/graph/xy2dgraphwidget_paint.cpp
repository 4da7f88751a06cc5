// XY2DGraphWidget: painting of the cells.
#include "xy2dgraphwidget.h"

#include "colorbarwidget.h"
#include "xy2dgraphwidget_p.h"

#include "utils.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>
#include <vector>

using vossig::clampIndex;
using vossig::truncPixel;

namespace {

// Colours of the map's values. Histogram counts are whole numbers: their
// colours are looked up once per paint.
class CachedColors
{
public:
    explicit CachedColors(const vossig::ColorScale &scale)
        : m_scale(scale), m_lookup(lookupSize), m_state(lookupSize, 0)
    {
    }

    // False for a value without a valid colour (NaN).
    inline bool color(double v, QRgb &rgb)
    {
        if (v >= 0 && v < lookupSize) {
            const int k = static_cast<int>(v);
            if (k == v) {
                signed char &state = m_state[k];
                if (state == 0)
                    state = m_scale.color(v, m_lookup[k]) ? 1 : -1;
                rgb = m_lookup[k];
                return state > 0;
            }
        }
        return m_scale.color(v, rgb);
    }

private:
    static constexpr int lookupSize = 1 << 16;
    const vossig::ColorScale &m_scale;
    std::vector<QRgb> m_lookup;
    std::vector<signed char> m_state; // 0 unknown, 1 valid, -1 invalid
};

// The pixel column of every visible column, and for each the index where the
// next pixel column starts: once a column is drawn the rest of its pixel
// column is skipped without looking at the values.
struct ColumnPixels
{
    std::vector<int> x;
    std::vector<int> nextGroup;
};

ColumnPixels columnPixels(int colFirst, int colEnd, double colLow, double sx, int left)
{
    const int visible = colEnd - colFirst;
    ColumnPixels p { std::vector<int>(visible), std::vector<int>(visible) };
    for (int c = colFirst; c < colEnd; ++c)
        p.x[c - colFirst] = truncPixel((c - colLow) * sx + left);
    for (int i = visible - 1; i >= 0; --i)
        p.nextGroup[i] = (i + 1 < visible && p.x[i + 1] == p.x[i]) ? p.nextGroup[i + 1] : i + 1;
    return p;
}

struct Cell
{
    int x;
    double value;
};

// The cells of a row that are drawn: of several columns on one pixel column
// only the first non-zero one.
void rowCells(const double *values, int count, const ColumnPixels &columns, std::vector<Cell> &cells)
{
    const double eps = std::numeric_limits<double>::epsilon();
    cells.clear();
    int last = -1;
    for (int i = 0; i < count;) {
        const double v = values[i];
        if (std::fabs(v) <= eps) {
            ++i;
            continue;
        }
        const int x = columns.x[i];
        if (x != last) {
            cells.push_back({ x, v });
            last = x;
        }
        i = columns.nextGroup[i];
    }
}

// Colours the still empty pixels of [px0, px1] x [py0, py1] of the raster
// (bits, bytes per line); a cell whose pixels are all covered is not
// coloured at all.
inline void fillOpenPixels(uchar *bits, qsizetype stride, int px0, int px1, int py0, int py1, double value,
                           CachedColors &colors)
{
    bool open = false;
    for (int py = py0; py <= py1 && !open; ++py) {
        const QRgb *line = reinterpret_cast<const QRgb *>(bits + py * stride);
        for (int px = px0; px <= px1; ++px) {
            if (line[px] == 0) {
                open = true;
                break;
            }
        }
    }
    if (!open)
        return;
    QRgb rgb = 0;
    // A value without a valid colour (NaN) is left out.
    if (!colors.color(value, rgb))
        return;
    for (int py = py0; py <= py1; ++py) {
        QRgb *line = reinterpret_cast<QRgb *>(bits + py * stride);
        for (int px = px0; px <= px1; ++px) {
            if (line[px] == 0)
                line[px] = rgb;
        }
    }
}

} // namespace

void XY2DGraphWidget::onPaint(QPainter &painter, const QRect &plot)
{
    handStopsToColorBar();
    if (m_colorBar->isAutoScale()) {
        m_minZ = m_logZ ? autoLogMinZ() : 0.0;
        m_maxZ = getMaxValue();
        m_colorBar->setMin(m_minZ);
        m_colorBar->setMax(m_maxZ);
    }
    if (m_rows.isEmpty())
        return;
    // An empty or broken view draws nothing, points included.
    if (paintCells(painter, plot))
        paintPoints(painter, plot);
}

// The cells are rasterised into an image of the plot area and drawn once.
// Each cell covers exactly the pixels a one-pixel pen of its colour would: a
// rectangle (left x, top trunc(yt), width trunc(sx), height trunc(yb - yt))
// stroked and filled when a cell is wider than a pixel, otherwise the line
// (x, trunc(yb))-(x, trunc(yt)); later cells overwrite earlier ones, and of
// several columns on one pixel column only the first non-zero is drawn.
// False when the view is empty or broken.
bool XY2DGraphWidget::paintCells(QPainter &painter, const QRect &P)
{
    double sx = (P.right() - P.left() + 1) / (m_maxX - m_minX);
    double sy = (P.bottom() - P.top() + 1) / (m_maxY - m_minY);

    double rowLow, rowHigh, colLow, colHigh;
    if (m_manualY) {
        const double step = getStepY();
        rowLow = (m_minY - m_initMinY) / step;
        rowHigh = (m_maxY - m_initMinY) / step;
        sy *= step;
    } else {
        rowLow = m_minY;
        rowHigh = m_maxY;
        sy *= m_resolutionY;
    }
    if (m_manualX) {
        const double step = getStepX();
        colLow = (m_minX - m_initMinX) / step;
        colHigh = (m_maxX - m_initMinX) / step;
        sx *= step;
    } else {
        colLow = m_minX;
        colHigh = m_maxX;
        sx *= m_resolutionX;
    }
    if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(rowLow) || !std::isfinite(rowHigh)
        || !std::isfinite(colLow) || !std::isfinite(colHigh))
        return false;

    const int rows = static_cast<int>(m_rows.size());
    const int cols = columnCount();
    const int rowFirst = clampIndex(std::floor(rowLow), 0, rows);
    const int rowEnd = clampIndex(std::ceil(rowHigh), 0, rows);
    const int colFirst = clampIndex(std::floor(colLow), 0, cols);
    const int colEnd = clampIndex(std::ceil(colHigh), 0, cols);
    if (rowFirst >= rowEnd || colFirst >= colEnd || P.width() <= 0 || P.height() <= 0)
        return true;

    QImage &image = m_d->raster;
    if (image.size() != P.size())
        image = QImage(P.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const int imageW = image.width();
    const int imageH = image.height();
    uchar *const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();

    const ColumnPixels columns = columnPixels(colFirst, colEnd, colLow, sx, P.left());
    const vossig::ColorScale scale(m_minZ, m_maxZ, m_logZ, colMin, colHalfMin, colHalf, colHalfMax, colMax);
    CachedColors colors(scale);
    const bool wide = sx > 1;
    const int cellWidth = wide ? truncPixel(sx) : 0;

    // Later cells cover earlier ones. Going backwards (rows from the last,
    // cells of a row from the right) and writing only pixels still empty
    // gives the same picture while each pixel's colour is worked out once.
    std::vector<Cell> cells;
    cells.reserve(std::min(colEnd - colFirst, imageW + 2));
    for (int r = rowEnd - 1; r >= rowFirst; --r) {
        const double yb = P.bottom() - (r - rowLow) * sy;
        const double yt = P.bottom() - (r - rowLow + 1) * sy;
        const int top = truncPixel(yt);
        const int bottom = wide ? top + truncPixel(yb - yt) : truncPixel(yb);
        const int py0 = std::max(0, std::min(top, bottom) - P.top());
        const int py1 = std::min(imageH - 1, std::max(top, bottom) - P.top());
        if (py0 > py1)
            continue;

        const QList<double> &row = m_rows[r];
        const int count = std::min(colEnd, static_cast<int>(row.size())) - colFirst;
        rowCells(row.constData() + colFirst, count, columns, cells);
        for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell) {
            const int px0 = std::max(0, cell->x - P.left());
            const int px1 = std::min(imageW - 1, cell->x + cellWidth - P.left());
            if (px0 <= px1)
                fillOpenPixels(bits, stride, px0, px1, py0, py1, cell->value, colors);
        }
    }
    painter.drawImage(P.topLeft(), image);
    return true;
}

// The marked points, as red crosses.
void XY2DGraphWidget::paintPoints(QPainter &painter, const QRect &P)
{
    if (m_points.isEmpty())
        return;
    painter.setPen(QPen(QColor(255, 0, 0), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const double w = P.right() - P.left() + 1;
    const double h = P.bottom() - P.top() + 1;
    for (const QPointF &pt : m_points) {
        const double px = (pt.x() - m_minX) * w / (m_maxX - m_minX) + P.left();
        const double py = P.bottom() - (pt.y() - m_minY) * h / (m_maxY - m_minY);
        painter.drawLine(truncPixel(px - 2), truncPixel(py - 2), truncPixel(px + 2), truncPixel(py + 2));
        painter.drawLine(truncPixel(px + 2), truncPixel(py - 2), truncPixel(px - 2), truncPixel(py + 2));
    }
}
