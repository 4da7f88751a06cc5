// XY2DGraphWidget: mouse handling on top of the XY graph's modes (cut edges,
// value read-out, colour-bar menu) and the composite print.
#include "xy2dgraphwidget.h"

#include "colorbarwidget.h"
#include "vectorgraphwidget.h"
#include "xy2dgraphwidget_p.h"

#include <QAction>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

using vossig::roundPoint;

namespace {

// floor(v) as an index when it lies in [0, count), else -1.
int cellIndex(double v, int count)
{
    // The negated test also rejects NaN, since every comparison with NaN is false. For example,
    // with count 3, v = 2.7 gives 2, v = 3.0 gives -1 and v = -0.3 gives -1.
    const double f = std::floor(v);
    if (!(f >= 0) || f >= count)
        return -1;
    return static_cast<int>(f);
}

} // namespace

void XY2DGraphWidget::mousePressEvent(QMouseEvent *event)
{
    // Every press starts with no edge grabbed, so a later release that was not preceded by an edge
    // grab leaves the cut alone.
    m_cutEdge = 0;
    m_colorBar->deleteEditLine();
    const QPoint p = roundPoint(event->position());

    // A right click on the colour bar only opens its menu; the base handler is not reached, so no
    // zoom or move starts.
    if (event->button() == Qt::RightButton && m_colorBar->geometry().contains(p)) {
        showColorBarMenu(roundPoint(event->globalPosition()));
        return;
    }

    const bool leftOrRight = event->button() == Qt::LeftButton || event->button() == Qt::RightButton;
    // Edges can be grabbed only in mode 1 with an active cut and no press already in progress; any
    // open number editor is discarded first.
    if (leftOrRight && m_mode == 1 && m_cutActive && !m_pressed) {
        if (m_rangeEdit) {
            m_rangeEdit->deleteLater();
            m_rangeEdit = nullptr;
        }
        if (m_graphRect.contains(p)) {
            const QRect &c = m_cutPixelRect;
            int edge = 0;
            double value = 0;
            // The edges are tested in the order left, right, top, bottom with a 4-pixel tolerance,
            // and the first hit wins, so near a corner the X edge is taken. The top edge carries
            // the Y maximum because pixel y grows downward.
            if (std::abs(p.x() - c.left()) <= 4) {
                edge = 1;
                value = m_cutMinX;
            } else if (std::abs(p.x() - c.right()) <= 4) {
                edge = 2;
                value = m_cutMaxX;
            } else if (std::abs(p.y() - c.top()) <= 4) {
                edge = 3;
                value = m_cutMaxY;
            } else if (std::abs(p.y() - c.bottom()) <= 4) {
                edge = 4;
                value = m_cutMinY;
            }
            if (edge != 0) {
                m_cutEdge = edge;
                // A right press opens a number editor at the press point, seeded with the edge's
                // value, and Return calls on1dCutEntered. A left press only sets the cursor: edges
                // 1 and 2 move sideways, 3 and 4 up and down.
                if (event->button() == Qt::RightButton) {
                    m_rangeEdit = vossig::newNumberEditor(this, value);
                    connect(m_rangeEdit, SIGNAL(returnPressed()), this, SLOT(on1dCutEntered()));
                    m_rangeEdit->move(p);
                    m_rangeEdit->show();
                    m_rangeEdit->setFocus();
                } else {
                    setCursor(edge <= 2 ? Qt::SplitHCursor : Qt::SplitVCursor);
                }
                // Returning here keeps the base class from starting a zoom, rectangle or move with
                // this press.
                return;
            }
        }
    }

    XYGraphWidget::mousePressEvent(event);
    // In modes 2 and 3 the base press can change the view, so a shown cut is redrawn after it.
    if (event->button() == Qt::LeftButton && m_cutAction->isChecked() && (m_mode == 2 || m_mode == 3))
        refresh1dCut(true);
}

void XY2DGraphWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // In rectangle mode the release belongs to the base rubber band; a shown cut is redrawn after
    // a left release.
    if (m_actRectangle->isChecked()) {
        XYGraphWidget::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && m_cutAction->isChecked())
            refresh1dCut(true);
        return;
    }

    // This ends an edge drag started in mousePressEvent. A left release while the number editor is
    // open only discards the editor and keeps the edge value.
    if (event->button() == Qt::LeftButton && m_mode == 1 && m_cutActive && m_cutEdge != 0) {
        if (m_rangeEdit) {
            m_rangeEdit->deleteLater();
            m_rangeEdit = nullptr;
            return;
        }
        const QRect &R = m_graphRect;
        QPoint q = roundPoint(event->position());
        // The point is pinned to the graph rectangle. The std::max keeps the upper bound at or
        // above the lower one for an empty rectangle, as std::clamp requires.
        q.setX(std::clamp(q.x(), R.left(), std::max(R.left(), R.right())));
        q.setY(std::clamp(q.y(), R.top(), std::max(R.top(), R.bottom())));
        // The width and height count pixels inclusively. For example, left 10, right 109, minX 0
        // and maxX 50 give w = 100, and q.x = 60 maps to 0 + 50 * 50 / 100 = 25.
        const double w = R.right() - R.left() + 1;
        const double h = R.bottom() - R.top() + 1;
        switch (m_cutEdge) {
        case 1:
            m_cutMinX = m_minX + (q.x() - R.left()) * (m_maxX - m_minX) / w;
            // An edge dragged past its opposite edge swaps with it, so min <= max always holds
            // afterwards.
            if (m_cutMinX > m_cutMaxX)
                std::swap(m_cutMinX, m_cutMaxX);
            update1dCutRangeX(m_cutMinX, m_cutMaxX);
            break;
        case 2:
            m_cutMaxX = m_maxX - (R.right() - q.x()) * (m_maxX - m_minX) / w;
            if (m_cutMaxX < m_cutMinX)
                std::swap(m_cutMinX, m_cutMaxX);
            update1dCutRangeX(m_cutMinX, m_cutMaxX);
            break;
        case 3:
            // Pixel y grows downward, so the Y maximum is measured from the top edge.
            m_cutMaxY = m_maxY - (q.y() - R.top()) * (m_maxY - m_minY) / h;
            if (m_cutMaxY < m_cutMinY)
                std::swap(m_cutMinY, m_cutMaxY);
            update1dCutRangeY(m_cutMinY, m_cutMaxY);
            break;
        default:
            m_cutMinY = m_minY + (R.bottom() - q.y()) * (m_maxY - m_minY) / h;
            if (m_cutMinY > m_cutMaxY)
                std::swap(m_cutMinY, m_cutMaxY);
            update1dCutRangeY(m_cutMinY, m_cutMaxY);
            break;
        }
        // The drag ends here: the grabbed edge and cursor are reset, then the map and the cut are
        // redrawn.
        m_cutEdge = 0;
        setCursor(Qt::ArrowCursor);
        refreshPixmap();
        refresh1dCut(true);
        return;
    }

    XYGraphWidget::mouseReleaseEvent(event);
}

void XY2DGraphWidget::mouseMoveEvent(QMouseEvent *event)
{
    QString text;
    if (!m_rows.isEmpty()) {
        const QRect &R = m_graphRect;
        const QPoint p = roundPoint(event->position());
        // The read-out needs the pointer strictly inside the rectangle; border pixels show
        // nothing.
        if (R.left() < p.x() && p.x() < R.right() && R.top() < p.y() && p.y() < R.bottom()) {
            const double stepX = getStepX();
            const double stepY = getStepY();
            const double y = m_maxY - (p.y() - R.top()) * (m_maxY - m_minY) / (R.bottom() - R.top() + 1);
            // The data y is turned into a row index by steps from m_initMinY. For example,
            // initMinY 0, stepY 0.5 and y = 1.3 give 2.6, which is row 2.
            const int row = cellIndex((y - m_initMinY) / stepY, static_cast<int>(m_rows.size()));
            const double x = m_minX + (p.x() - R.left()) * (m_maxX - m_minX) / (R.right() - R.left() + 1);
            if (row >= 0) {
                const QList<double> &values = m_rows[row];
                const int column = cellIndex((x - m_initMinX) / stepX, static_cast<int>(values.size()));
                // Only positive cells are reported; zero and negative values clear the tooltip.
                if (column >= 0 && values[column] > 0) {
                    // With a non-zero decimal setting the shown coordinate is the cell centre,
                    // otherwise its lower edge. For example, column 3, stepX 0.5 and initMinX 10
                    // give 11.5, or 11.75 with decimals.
                    const double shownX = (m_decimalX != 0 ? column + 0.5 : column) * stepX + m_initMinX;
                    const double shownY = (m_decimalY != 0 ? row + 0.5 : row) * stepY + m_initMinY;
                    text = QString("%1:%2 %3:%4 i:%5")
                               .arg(m_nameX, vossig::numberText(shownX), m_nameY, vossig::numberText(shownY),
                                    vossig::numberText(values[column]));
                }
            }
        }
    }
    // Empty text hides any tooltip. Otherwise Qt keeps the tip only while the cursor stays in the
    // given 120x20 rectangle of this widget.
    if (text.isEmpty())
        QToolTip::showText(roundPoint(event->globalPosition()), QString());
    else
        QToolTip::showText(roundPoint(event->globalPosition()), text, this, QRect(0, 0, 120, 20));

    XYGraphWidget::mouseMoveEvent(event);
    // In mode 4 the cut follows the view while the button is held.
    if (m_mode == 4 && m_pressed && m_cutAction->isChecked())
        refresh1dCut(true);
}

void XY2DGraphWidget::on1dCutEntered()
{
    // A typed value is accepted only inside the current visible range of its axis. For example,
    // with m_minX 0 and m_maxX 50, a value of 60 is ignored, but the editor still closes.
    const double v = vossig::typedNumber(m_rangeEdit);
    switch (m_cutEdge) {
    case 1:
        if (m_minX <= v && v <= m_maxX) {
            m_cutMinX = v;
            if (m_cutMinX > m_cutMaxX)
                std::swap(m_cutMinX, m_cutMaxX);
            update1dCutRangeX(m_cutMinX, m_cutMaxX);
        }
        break;
    case 2:
        if (m_minX <= v && v <= m_maxX) {
            m_cutMaxX = v;
            if (m_cutMaxX < m_cutMinX)
                std::swap(m_cutMinX, m_cutMaxX);
            update1dCutRangeX(m_cutMinX, m_cutMaxX);
        }
        break;
    case 3:
        if (m_minY <= v && v <= m_maxY) {
            m_cutMaxY = v;
            if (m_cutMaxY < m_cutMinY)
                std::swap(m_cutMinY, m_cutMaxY);
            update1dCutRangeY(m_cutMinY, m_cutMaxY);
        }
        break;
    case 4:
        if (m_minY <= v && v <= m_maxY) {
            m_cutMinY = v;
            if (m_cutMinY > m_cutMaxY)
                std::swap(m_cutMinY, m_cutMaxY);
            update1dCutRangeY(m_cutMinY, m_cutMaxY);
        }
        break;
    default:
        break;
    }
    // The edge is reset whatever the outcome. deleteLater is used because this slot runs inside
    // the editor's own returnPressed signal.
    m_cutEdge = 0;
    if (m_rangeEdit) {
        m_rangeEdit->deleteLater();
        m_rangeEdit = nullptr;
    }
    refreshPixmap();
    refresh1dCut(true);
}
