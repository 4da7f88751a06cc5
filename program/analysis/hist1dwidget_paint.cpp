// Drawing and the bin tool tip of Hist1DWidget.
#include "hist1dwidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// Truncates like an int cast, but a coordinate far off the widget (or not a
// number) cannot overflow the conversion.
int pixel(double v)
{
    constexpr double limit = 1 << 24;
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, -limit, limit));
}

int roundedPixel(double v)
{
    return pixel(std::round(v));
}

} // namespace

void Hist1DWidget::onPaint(QPainter &painter, const QRect &plot)
{
    // The title sits above the plot, outside the clip the base hands over.
    painter.save();
    painter.setClipRect(rect());
    painter.setPen(Qt::black);
    painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignTop, m_title);
    painter.restore();

    if (m_series.isEmpty())
        return;

    double kx = (plot.right() - plot.left() + 1) / (m_maxX - m_minX);
    double xmin = m_minX;
    double xmax = m_maxX;
    if (!m_manualX) {
        kx *= m_resolution;
    } else {
        const double n = static_cast<double>(m_series[0].values.size());
        const double span = m_initMaxX - m_initMinX;
        xmin = (m_minX - m_initMinX) / span * n;
        xmax = (m_maxX - m_initMinX) / span * n;
        kx = kx * span / n;
    }
    // Without a bin range or a view width there is no place to put a bin.
    if (!std::isfinite(kx) || !std::isfinite(xmin) || !std::isfinite(xmax))
        return;

    const double h = plot.bottom() - plot.top() + 1;
    double ky = 0;
    if (!m_logScaleY) {
        if (m_maxY - m_minY > 0)
            ky = h / (m_maxY - m_minY);
    } else if (m_maxY - m_minY > 1.0) {
        ky = h / (LOG10(m_maxY) - LOG10(m_minY));
    }

    const int groups = std::max(1, m_groupSize);
    for (int i = 0; i < m_series.size(); ++i) {
        if (!m_series[i].enabled)
            continue;
        QColor color = m_series[i % groups].color;
        color.setAlpha(std::clamp(m_lineOpacity, 0, 100) * 255 / 100);
        QPen pen(color);
        pen.setWidthF(m_lineWidth);
        pen.setStyle(i < m_lineStyles.size() ? m_lineStyles[i] : Qt::SolidLine);
        painter.setPen(pen);
        painter.setRenderHint(QPainter::Antialiasing, m_antiAliasing);
        paintData(painter, m_series[i].values, kx, xmin, xmax, ky, plot.left(), plot.bottom());
    }

    if (m_peakSearchDialog && !m_peaks.isEmpty())
        paintPeaks(painter, plot, kx, xmin, ky);
}

void Hist1DWidget::paintPeaks(QPainter &painter, const QRect &plot, double kx, double xmin, double ky)
{
    // The threshold and the fitted values go through the Y axis as the
    // series do: on a logarithmic axis ky is pixels per decade.
    auto row = [this, &plot, ky](double v) {
        const double d = m_logScaleY ? LOG10(v) - LOG10(m_minY) : v - m_minY;
        return pixel(plot.bottom() - d * ky);
    };

    painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
    const int y = row(m_peakThreshold);
    painter.drawLine(plot.left(), y, plot.right(), y);

    for (int j = 0; j < m_peaks.size(); ++j) {
        const PeakSearch::Gaussian &g = m_peaks[j];
        painter.setPen(j == m_selectedPeak ? QPen(Qt::white, 2) : QPen(Qt::white));
        if (!m_displayPoints) {
            paintPeak(painter, g, ky, pixel(plot.left() + kx * 0.5), plot.bottom());
            continue;
        }
        for (int k = 0; k < g.values.size(); ++k) {
            const int px = pixel(((g.start + k) + 0.5 - xmin) * kx + plot.left());
            const int py = row(g.values[k]);
            painter.drawRect(QRect(QPoint(px - 1, py - 1), QPoint(px, py)));
        }
    }
}

void Hist1DWidget::mouseMoveEvent(QMouseEvent *event)
{
    XYGraphWidget::mouseMoveEvent(event);

    const QPoint pos(roundedPixel(event->position().x()), roundedPixel(event->position().y()));
    const QString text = binToolTip(pos);
    if (text.isEmpty())
        QToolTip::showText(QPoint(), QString(), nullptr);
    else
        QToolTip::showText(mapToGlobal(pos), text, this, QRect(0, 0, 120, 20), -1);
}

QString Hist1DWidget::binToolTip(const QPoint &pos) const
{
    if (m_series.isEmpty() || m_series[0].values.isEmpty())
        return QString();
    const QRect &r = m_graphRect;
    if (!(pos.x() > r.left() && pos.x() < r.right() && pos.y() > r.top() && pos.y() < r.bottom()))
        return QString();

    double x = (pos.x() - r.left()) * (m_maxX - m_minX) / (r.right() - r.left() + 1) + m_minX;
    const int n = static_cast<int>(m_series[0].values.size());
    const double bin = std::floor((x - m_initMinX) / m_binWidth);
    // A bin index that is not a number (no bin width yet) counts as the first.
    int i = 0;
    if (bin >= n)
        i = n - 1;
    else if (bin >= 0) {
        i = static_cast<int>(bin);
        x = (i + 0.5) * m_binWidth + m_initMinX;
    }
    if (!(m_initMinX <= x && x <= m_initMaxX))
        return QString();

    QString text = QStringLiteral("%1: %2").arg(m_nameX, QString::number(x, 'g'));
    for (int j = 0; j < m_series.size(); ++j) {
        const Data &d = m_series[j];
        if (!d.enabled || d.values.size() <= i)
            continue;
        const QString label = j < m_seriesLabels.size() ? m_seriesLabels[j] : QString();
        text += QStringLiteral("\n%1: %2").arg(label, QString::number(d.values[i], 'g'));
    }
    return text;
}
