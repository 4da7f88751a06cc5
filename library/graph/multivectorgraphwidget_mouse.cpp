// Interaction of MultiVectorGraphWidget: the value tool tip under the mouse
// and the X-range selection, which needs data.
#include "multivectorgraphwidget.h"

#include "graphcommon_p.h"
#include "xygraphwidget_p.h"

#include <QAction>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QToolTip>

#include <cmath>

// The pointer's pixel column is mapped to X, then to a sample index i of the first series, and the
// tool tip text is built from the values at i.
void MultiVectorGraphWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = vossig::roundPoint(event->position());
    QString text;
    const QRect &gr = m_graphRect;
    // Strict comparisons keep the border pixels of the graph rectangle outside.
    const bool inside
        = pos.x() > gr.left() && pos.x() < gr.right() && pos.y() > gr.top() && pos.y() < gr.bottom();
    if (!m_series.isEmpty() && !m_series[0].values.isEmpty() && inside) {
        const int n0 = static_cast<int>(m_series[0].values.size());
        const unsigned int res = resolution();
        // Linear map from pixel to the current X range: with left 0, right 99, range 0..10 and
        // pos.x 50, x = 10 * 50 / 100 = 5.
        const double x = (m_maxX - m_minX) * (pos.x() - gr.left()) / (gr.right() - gr.left() + 1) + m_minX;
        // Width of one sample in the initial X range; the sample count comes from the first series
        // only.
        const double w = (m_initMaxX - m_initMinX) / n0;
        int i;
        if (!m_funcPlot2X) {
            i = vossig::floorIndex((x - m_initMinX) / w, 0, n0 - 1, 0);
        } else {
            // With a transform, the plot position is turned back into a raw position and divided
            // by the resolution; a non-positive result selects sample 0.
            const double t = std::trunc(m_funcPlot2X(x, nullptr));
            i = t > 0 ? vossig::floorIndex(t / res, 0, n0 - 1, 0) : 0;
        }
        double xv;
        if (!m_funcX2Plot)
            xv = m_decimalX != 0 ? m_initMinX + (i + 0.5) * w : m_initMinX + i * w;
        else
            xv = m_funcX2Plot(static_cast<double>(i) * res, nullptr);

        // Any mode other than the three named ones counts as the sum mode, as in painting and
        // export.
        const bool all = m_addType != AddNone && m_addType != AddGroup && m_addType != AddChannel;
        if (all || m_series.size() == 1) {
            double sum = 0;
            for (const Data &d : std::as_const(m_series)) {
                if (d.enabled && i < d.values.size())
                    sum += d.values[i];
            }
            text = QStringLiteral("%1:%2 i:%3").arg(m_nameX, vossig::numberText(xv), vossig::numberText(sum));
        } else {
            // Pixel row back to a Y value: the top edge maps to m_maxY.
            const double yc
                = m_maxY - (pos.y() - gr.top()) * (m_maxY - m_minY) / (gr.bottom() - gr.top() + 1);
            // The search starts at the full Y span, so a series farther away than that is never
            // picked; when nearest stays -1 no tip is shown.
            double best = m_maxY - m_minY;
            int nearest = -1;
            for (int s = 0; s < m_series.size(); ++s) {
                const Data &d = m_series[s];
                if (!d.enabled || i >= d.values.size())
                    continue;
                const double distance = std::fabs(d.values[i] - yc);
                if (distance < best) {
                    best = distance;
                    nearest = s;
                }
            }
            if (nearest >= 0) {
                text = QStringLiteral("%1:%2 %3:%4 i:%5")
                           .arg(m_groupLabel, QString::number(static_cast<qint64>(nearest) + m_groupOffset),
                                m_nameX, vossig::numberText(xv),
                                vossig::numberText(m_series[nearest].values[i]));
            }
        }
    }

    // Empty text hides any tip that is still showing.
    if (!text.isEmpty())
        QToolTip::showText(mapToGlobal(pos), text, this, QRect(0, 0, 120, 20));
    else
        QToolTip::showText(QPoint(), QString(), nullptr);

    XYGraphWidget::mouseMoveEvent(event);
}

void MultiVectorGraphWidget::onSelectXRange(bool checked)
{
    // A selection cannot start without data. The blocker stops the unchecking from firing toggled
    // and calling this slot again.
    if (checked && !hasData()) {
        // Unchecked quietly: the selection never began, so nothing ends.
        const QSignalBlocker blocker(m_actSelectXRange);
        m_actSelectXRange->setChecked(false);
        return;
    }
    XYGraphWidget::onSelectXRange(checked);
}
