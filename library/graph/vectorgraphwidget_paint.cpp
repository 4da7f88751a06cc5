// Painting of VectorGraphWidget: the series and the Gaussian overlay.
#include "vectorgraphwidget.h"

#include "graphcommon_p.h"
#include "xygraphwidget_p.h"

#include <QPainter>

#include <cmath>

using vossig::equalDouble;
using vossig::toPixel;

void VectorGraphWidget::onPaint(QPainter &painter, const QRect &R)
{
    const double width = R.width();
    const double height = R.height();
    // sx is pixels per X unit. A zero or inverted Y span makes sy 0, which flattens every point
    // onto the bottom row.
    double sx = width / (m_maxX - m_minX);
    double sy = m_maxY - m_minY > 0 ? height / (m_maxY - m_minY) : 0;
    if (m_logScaleY)
        sy = m_maxY - m_minY > 1 ? height / (LOG10(m_maxY) - LOG10(m_minY)) : 0;

    const int n = static_cast<int>(m_data.size());
    const vossig::VisibleRange range
        = vossig::visibleRange(n, m_minX, m_maxX, m_manualX, m_initMinX, m_initMaxX);
    const double xmin = range.from;
    if (m_manualX)
        sx = sx * (m_initMaxX - m_initMinX) / n;

    painter.setPen(Qt::white);
    const double logMinY = LOG10(m_minY);
    bool havePrevious = false;
    int px = 0, py = 0;
    double pv = 0;
    for (int i = range.start; i < range.end; ++i) {
        const double v = m_data[i];
        // A value that is not a number breaks the line.
        if (!std::isfinite(v)) {
            havePrevious = false;
            continue;
        }
        // Index i covers i to i+1 on the axis, so each point is drawn at its centre, i + 0.5.
        const int x = toPixel((i + 0.5 - xmin) * sx + R.left());
        int y;
        if (!m_logScaleY)
            y = toPixel(R.bottom() - (v - m_minY) * sy);
        else
            y = v - m_minY <= 1 ? R.bottom() : toPixel(R.bottom() - (LOG10(v) - logMinY) * sy);
        // No segment is drawn between two zero values, or between two points that land on the same
        // pixel.
        if (havePrevious && !(equalDouble(pv, 0) && equalDouble(v, 0)) && !(px == x && py == y))
            painter.drawLine(px, py, x, y);
        px = x;
        py = y;
        pv = v;
        havePrevious = true;
    }

    if (m_peaks.isEmpty())
        return;
    painter.setPen(Qt::red);
    // x0 is half a point right of the left edge. A non-finite sx, as when m_maxX equals m_minX,
    // falls back to the left edge.
    const int x0 = std::isfinite(sx) ? toPixel(R.left() + sx * 0.5) : R.left();
    // Every Gaussian of the overlay: one from showPeak, or all a search found.
    for (const PeakSearch::Gaussian &g : std::as_const(m_peaks))
        paintPeak(painter, g, sy, x0, R.bottom());
}

void VectorGraphWidget::paintPeak(QPainter &p, const PeakSearch::Gaussian &g, double scaleY, int x0, int y0)
{
    // Through the Y axis as onPaint maps the data, logarithmic included.
    const double logMinY = LOG10(m_minY);
    auto yPixel = [&](double v) {
        if (!m_logScaleY)
            return toPixel(y0 - (v - m_minY) * scaleY);
        return v - m_minY <= 1 ? y0 : toPixel(y0 - (LOG10(v) - logMinY) * scaleY);
    };
    // k is pixels per X unit across the graph rectangle, the same mapping the series uses before
    // its half-point shift.
    const double k = m_graphRect.width() / (m_maxX - m_minX);
    const QPolygon line = vossig::gaussianPolyline(g, m_minX, m_maxX, k, x0, m_graphRect.width(), yPixel);
    // The Gaussian is drawn segment by segment along the polyline that gaussianPolyline built.
    for (int i = 1; i < line.size(); ++i)
        p.drawLine(line[i - 1], line[i]);
}
