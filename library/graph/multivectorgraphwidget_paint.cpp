// Painting and peak display of MultiVectorGraphWidget.
#include "multivectorgraphwidget.h"

#include "multivectorgraphwidget_p.h"
#include "xygraphwidget_p.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using vossig::equalDouble;
using vossig::toPixel;

namespace {

// Pen for peak curves while no peak dialog is open for this widget.
const QColor closedDialogPeakColor(0x00, 0x41, 0xff);

// A value's pixel row through the Y axis, as the data are mapped: on a
// logarithmic axis a value that is not positive lies on the bottom line.
class YAxisMap
{
public:
    YAxisMap(bool logY, double minY, double yScale, int bottom)
        : m_log(logY), m_origin(logY ? XYGraphWidget::LOG10(minY) : minY), m_scale(yScale), m_bottom(bottom)
    {
    }

    // Pixel row is bottom - (v - origin) * scale: linear, minY 0, scale 2, bottom 200 and v 30
    // give row 140.
    int row(double v) const
    {
        const double d = (m_log ? XYGraphWidget::LOG10(v) : v) - m_origin;
        return toPixel(m_bottom - d * m_scale);
    }

private:
    bool m_log;
    double m_origin;
    double m_scale;
    int m_bottom;
};

} // namespace

void MultiVectorGraphWidget::onPaint(QPainter &painter, const QRect &r)
{
    if (m_series.isEmpty())
        return;

    // The auto minimum is stored in m_minY, so it stays in effect after painting.
    if (m_autoScaleY)
        m_minY = autoMinY();
    const double yMin = m_minY;

    const double width = r.right() - r.left() + 1;
    const double height = r.bottom() - r.top() + 1;
    // Pixels per X unit; without manual X it is multiplied by the resolution, which gives pixels
    // per sample.
    double xScale = width / (m_maxX - m_minX);
    if (!m_manualX)
        xScale *= resolution();
    double xMin = m_minX;
    double xMax = m_maxX;

    // The scale stays 0 when the Y range is empty or inverted, so nothing divides by zero. The log
    // scale needs a range above 1 and spreads the height over the decades.
    double yScale = m_maxY - yMin > 0 ? height / (m_maxY - yMin) : 0;
    if (m_logScaleY)
        yScale = m_maxY - yMin > 1.0 ? height / (LOG10(m_maxY) - LOG10(m_minY)) : 0;

    // Manual X turns the visible range into sample indexes: with initial range 0..100, 50 samples
    // and view 20..60, xMin is 10, xMax is 30, and xScale becomes pixels per sample.
    if (m_manualX) {
        const double n0 = m_series[0].values.size();
        const double span = m_initMaxX - m_initMinX;
        xMin = (m_minX - m_initMinX) / span * n0;
        xMax = (m_maxX - m_initMinX) / span * n0;
        xScale = xScale * span / n0;
    }

    paintSeries(painter, r, xScale, xMin, xMax, yScale);

    // With a transform, a zero xScale puts the peaks' origin at r.left(), with no half-sample
    // shift.
    if (m_funcX2Plot)
        xScale = 0;
    paintPeaks(painter, r, xScale, xMin, yScale);
}

// 0 on a linear axis. On a log axis it is the smallest positive finite value, capped at 1: values
// {0, 0.2, 5} give 0.2, and values that are all 1 or more give 1.
double MultiVectorGraphWidget::autoMinY() const
{
    if (!m_logScaleY)
        return 0;
    double smallest = 1.0;
    for (const Data &d : std::as_const(m_series)) {
        for (double v : d.values) {
            if (v > 0 && std::isfinite(v) && !equalDouble(v, 0) && v < smallest)
                smallest = v;
        }
    }
    return smallest;
}

void MultiVectorGraphWidget::paintSeries(QPainter &painter, const QRect &r, double xScale, double xMin,
                                         double xMax, double yScale)
{
    const int S = groupSize();
    auto draw = [&](const Data &d) {
        painter.setPen(d.color);
        paintData(painter, d.values, xScale, xMin, xMax, yScale, r.left(), r.bottom());
    };
    switch (m_addType) {
    case AddNone:
        for (int s = 0; s < m_series.size(); ++s) {
            if (!m_series[s].enabled)
                continue;
            // Each series takes the colour of series s % S, so every series of one channel is
            // drawn in the first group's colour.
            painter.setPen(m_series[s % S].color);
            paintData(painter, m_series[s].values, xScale, xMin, xMax, yScale, r.left(), r.bottom());
        }
        break;
    case AddGroup:
        for (const Data &d : vossig::groupSums(m_series, S)) {
            if (d.enabled)
                draw(d);
        }
        break;
    case AddChannel:
        for (const Data &d : vossig::channelSums(m_series, S)) {
            if (d.enabled)
                draw(d);
        }
        break;
    default:
        draw(vossig::visibleSum(m_series));
        break;
    }
}

void MultiVectorGraphWidget::paintPeaks(QPainter &painter, const QRect &r, double xScale, double xMin,
                                        double yScale)
{
    if (m_peaks.isEmpty())
        return;
    // Half a sample to the right, so curves sit on sample centres.
    const int xOrigin = toPixel(r.left() + 0.5 * xScale);
    // With no dialog open for this widget, only the curves are drawn, in a fixed colour, with no
    // threshold line and no selection.
    if (!m_peakDialogs.m_widgets.contains(this)) {
        painter.setPen(closedDialogPeakColor);
        for (const PeakSearch::Gaussian &g : std::as_const(m_peaks))
            paintPeak(painter, g, yScale, xOrigin, r.bottom());
        return;
    }

    painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
    const YAxisMap yAxis(m_logScaleY, m_minY, yScale, r.bottom());
    // The dashed line marks m_peakThreshold on the same Y mapping as the data.
    const int yThreshold = yAxis.row(m_peakThreshold);
    painter.drawLine(r.left(), yThreshold, r.right(), yThreshold);

    for (int i = 0; i < m_peaks.size(); ++i) {
        const PeakSearch::Gaussian &g = m_peaks[i];
        if (i == m_selectedPeak)
            painter.setPen(QPen(Qt::white, 2));
        else
            painter.setPen(QPen(Qt::white));
        // Without point display each peak is drawn as its fitted curve; with it, only the values
        // that went into the fit are drawn.
        if (!m_displayPoints) {
            paintPeak(painter, g, yScale, xOrigin, r.bottom());
            continue;
        }
        for (int k = 0; k < g.values.size(); ++k) {
            const double v = g.values[k];
            if (!std::isfinite(v))
                continue;
            // Value k of the peak belongs to sample g.start + k, drawn at its centre.
            const int x = toPixel(((g.start + k) + 0.5 - xMin) * xScale + r.left());
            const int y = yAxis.row(v);
            painter.drawRect(x - 1, y - 1, 1, 1); // 2 x 2 pixels with a one-pixel pen
        }
    }
}

// Plots v and returns the sum of the finite values in the drawn index window.
double MultiVectorGraphWidget::paintData(QPainter &painter, const QList<double> &v, double xScale,
                                         double xMin, double xMax, double yScale, int left, int bottom)
{
    const int n = static_cast<int>(v.size());
    const unsigned int res = resolution();
    int start = 0;
    int end = n;
    long long k0 = 0;
    if (!m_funcX2Plot) {
        // Without a transform, only samples between xMin and xMax are visited.
        start = vossig::floorIndex(xMin, 0, n, 0);
        end = vossig::ceilIndex(xMax, 0, n, 0);
    } else {
        const double first = m_funcPlot2X ? m_funcPlot2X(m_initMinX, nullptr) : m_initMinX;
        // With a transform every sample is drawn, counted from k0, the first raw position rounded
        // down to a multiple of the resolution. The clamp keeps the cast within long long. For t =
        // -7 and r = 4, ((-7 % 4) + 4) % 4 = 1, so k0 = -8.
        const long long t = std::isfinite(first) ? static_cast<long long>(std::clamp(first, -1e15, 1e15)) : 0;
        const long long r = static_cast<long long>(res);
        k0 = t - ((t % r) + r) % r; // down to a multiple of the resolution
    }

    const QBrush brush(painter.pen().color(), Qt::SolidPattern);
    if (m_columnChart)
        painter.setBrush(brush);

    const double plotWidth = m_graphRect.right() - m_graphRect.left() + 1;
    const YAxisMap yAxis(m_logScaleY, m_minY, yScale, bottom);
    bool havePrevious = false;
    int px = 0, py = 0;
    double pv = 0;
    double sum = 0;
    for (int i = start; i < end; ++i) {
        const double value = v[i];
        // A value that is not a number has no place on the plot; it breaks
        // the line instead.
        if (!std::isfinite(value)) {
            havePrevious = false;
            continue;
        }
        sum += value;
        double x;
        if (!m_funcX2Plot) {
            x = ((i + 0.5) - xMin) * xScale + left;
        } else {
            const double X = m_funcX2Plot(static_cast<double>(res) * i + k0, nullptr);
            // The transformed position is placed by the current X range across the plot width.
            x = (X - m_minX) * plotWidth / (m_maxX - m_minX) + left;
        }
        const int ix = toPixel(x);
        const int iy = yAxis.row(value);

        if (m_columnChart) {
            // Columns are drawn only for positive values, from the row down to the m_minY line.
            if (value > 0) {
                const int x0 = toPixel(ix - 0.5 * xScale);
                const int w = toPixel(xScale);
                const int h = toPixel(bottom + m_minY * yScale - iy);
                painter.drawRect(x0, iy, w, h);
            }
        } else if (m_connectPoints) {
            // No segment is drawn between two zeros, and none of zero length.
            if (havePrevious && !(equalDouble(pv, 0) && equalDouble(value, 0)) && !(px == ix && py == iy))
                painter.drawLine(px, py, ix, iy);
            px = ix;
            py = iy;
            pv = value;
            havePrevious = true;
        } else {
            // Without lines, each point is a 5 x 5 pixel cross.
            painter.drawLine(ix - 2, iy - 2, ix + 2, iy + 2);
            painter.drawLine(ix + 2, iy - 2, ix - 2, iy + 2);
        }
    }
    return sum;
}

void MultiVectorGraphWidget::paintPeak(QPainter &painter, const PeakSearch::Gaussian &g, double yScale,
                                       int xOrigin, int bottom)
{
    const YAxisMap yAxis(m_logScaleY, m_minY, yScale, bottom);
    auto yPixel = [&yAxis](double v) {
        return yAxis.row(v);
    };
    // Pixels per X unit of the current view; consecutive polyline points are joined by segments.
    const double p = (m_graphRect.right() - m_graphRect.left() + 1) / (m_maxX - m_minX);
    const QPolygon line
        = vossig::gaussianPolyline(g, m_minX, m_maxX, p, xOrigin, m_graphRect.width(), yPixel);
    for (int k = 1; k < line.size(); ++k)
        painter.drawLine(line[k - 1], line[k]);
}
