// Interaction of XYGraphWidget: mouse modes, zoom, pan, inline axis editors
// and the X-range selection.
#include "xygraphwidget.h"

#include "graphcommon_p.h"
#include "xrangeinputdialog.h"
#include "xygraphwidget_p.h"

#include "filelog.h"
#include "utils.h"

#include <QAction>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

#include <cmath>
#include <limits>

using vossig::equalDouble;
using vossig::roundPoint;

namespace {

// Normalises a rubber-band rectangle the way it was dragged: a drag to the
// left or up gives the same rectangle as the mirror drag, and a press without
// movement stays empty.
QRect normalisedDrag(const QRect &r)
{
    int x1 = r.left(), x2 = r.right(), y1 = r.top(), y2 = r.bottom();
    // QRect(x, y, 0, 0) has right = x - 1, so the test is against x1 - 1: a press at (10,20) gives
    // right 9, not below 9, and stays empty, while dragging to x = 5 gives right 5, which swaps to
    // the span 5..10.
    if (x2 < x1 - 1)
        std::swap(x1, x2);
    if (y2 < y1 - 1)
        std::swap(y1, y2);
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

} // namespace

// ---------------------------------------------------------------- modes

void XYGraphWidget::onRectangle()
{
    // Checking one mode action unchecks the other four, so at most one mode is on; unchecking it
    // leaves every mode off and the arrow cursor.
    if (m_actRectangle->isChecked()) {
        m_actZoomIn->setChecked(false);
        m_actZoomOut->setChecked(false);
        m_actMove->setChecked(false);
        m_actSelectXRange->setChecked(false);
    }
    updateModeAndCursor();
}

// onZoomIn, onZoomOut and onMove keep the same exclusivity as onRectangle.
void XYGraphWidget::onZoomIn()
{
    if (m_actZoomIn->isChecked()) {
        m_actRectangle->setChecked(false);
        m_actZoomOut->setChecked(false);
        m_actMove->setChecked(false);
        m_actSelectXRange->setChecked(false);
    }
    updateModeAndCursor();
}

void XYGraphWidget::onZoomOut()
{
    if (m_actZoomOut->isChecked()) {
        m_actRectangle->setChecked(false);
        m_actZoomIn->setChecked(false);
        m_actMove->setChecked(false);
        m_actSelectXRange->setChecked(false);
    }
    updateModeAndCursor();
}

void XYGraphWidget::onMove()
{
    if (m_actMove->isChecked()) {
        m_actRectangle->setChecked(false);
        m_actZoomIn->setChecked(false);
        m_actZoomOut->setChecked(false);
        m_actSelectXRange->setChecked(false);
    }
    updateModeAndCursor();
}

// The first checked action wins; X-range selection also maps to mode 1 so it shares the
// rubber-band drag, and onSetRectangle tells the two apart by the checked action.
void XYGraphWidget::updateModeAndCursor()
{
    if (m_actRectangle->isChecked()) {
        m_mode = 1;
        setCursor(Qt::CrossCursor);
    } else if (m_actZoomIn->isChecked()) {
        m_mode = 2;
        setCursor(Qt::SizeAllCursor);
    } else if (m_actZoomOut->isChecked()) {
        m_mode = 3;
        setCursor(Qt::SizeAllCursor);
    } else if (m_actMove->isChecked()) {
        m_mode = 4;
        setCursor(Qt::OpenHandCursor);
    } else if (m_actSelectXRange->isChecked()) {
        m_mode = 1;
        setCursor(Qt::CrossCursor);
    } else {
        m_mode = 0;
        setCursor(Qt::ArrowCursor);
    }
}

void XYGraphWidget::uncheckAutoScale()
{
    m_actAutoScaleX->setChecked(false);
    m_actAutoScaleY->setChecked(false);
}

// ---------------------------------------------------------------- mouse

void XYGraphWidget::mousePressEvent(QMouseEvent *event)
{
    // Any press closes an open inline editor first, discarding its text unless Return already
    // applied it.
    closeRangeEditor();

    if (event->button() == Qt::LeftButton) {
        const QPoint p = roundPoint(event->position());
        if (m_graphRect.contains(p)) {
            const double L = m_graphRect.left(), T = m_graphRect.top();
            const double R = m_graphRect.right(), B = m_graphRect.bottom();
            // QRect right and bottom are inclusive, so W and H count pixels: a rect from 0 to 99
            // gives W = 100.
            const double W = R - L + 1, H = B - T + 1;
            switch (m_mode) {
            case 1:
                m_pressed = true;
                m_pressRect = QRect(p.x(), p.y(), 0, 0);
                m_rubberBand.setGeometry(normalisedDrag(m_pressRect) & m_graphRect);
                m_rubberBand.show();
                break;
            case 2: {
                // Zoom in shrinks each span by 5%, split by where the click falls: for X 0..100
                // with L 0, R 100 (W 101), a click at x 50 gives about 2.48..97.52, and at x 0
                // gives 0..95.05, keeping the clicked edge fixed.
                const double dx = 0.05 * (m_maxX - m_minX);
                const double minX = m_minX + (p.x() - L) * dx / W;
                const double maxX = m_maxX - (R - p.x()) * dx / W;
                // An axis is updated only while its min stays below its max, so repeated clicks on
                // a tiny span cannot invert it.
                if (minX < maxX) {
                    m_minX = minX;
                    m_maxX = maxX;
                }
                const double dy = 0.05 * (m_maxY - m_minY);
                // Pixel y grows downward, so the distance to the bottom edge trims the minimum and
                // the distance to the top trims the maximum.
                const double minY = m_minY + (B - p.y()) * dy / H;
                const double maxY = m_maxY - (p.y() - T) * dy / H;
                if (minY < maxY) {
                    m_minY = minY;
                    m_maxY = maxY;
                }
                uncheckAutoScale();
                refreshPixmap();
                break;
            }
            case 3:
                // Zoom out widens by about 5% away from the click; the max line uses the span
                // already widened by the min line, so a centre click on 0..100 (W 101) gives about
                // -2.48..102.54.
                m_minX = m_minX - 0.05 * (m_maxX - m_minX) * (p.x() - L) / W;
                m_maxX = m_maxX + 0.05 * (m_maxX - m_minX) * (R - p.x()) / W;
                m_minY = m_minY - 0.05 * (m_maxY - m_minY) * (B - p.y()) / H;
                m_maxY = m_maxY + 0.05 * (m_maxY - m_minY) * (p.y() - T) / H;
                uncheckAutoScale();
                refreshPixmap();
                break;
            case 4:
                m_pressed = true;
                // Pan only records the grab point here; mouseMoveEvent does the shifting.
                m_movePos = p;
                setCursor(Qt::ClosedHandCursor);
                break;
            default:
                break;
            }
        }
    } else if (event->button() == Qt::RightButton && !actions().isEmpty()) {
        // The menu holds the widget's own actions, is shown without blocking and deletes itself
        // when closed.
        QMenu *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addActions(actions());
        menu->popup(event->globalPosition().toPoint());
    }

    QWidget::mousePressEvent(event);
}

void XYGraphWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_mode == 1 && m_pressed) {
        m_pressRect.setBottomRight(roundPoint(event->position()));
        // Intersecting with m_graphRect keeps the band inside the plot even when the mouse leaves
        // it.
        m_rubberBand.setGeometry(normalisedDrag(m_pressRect) & m_graphRect);
        m_rubberBand.show();
        update();
    } else if (m_mode == 4 && m_pressed) {
        const QPoint p = roundPoint(event->position());
        const double W = m_graphRect.right() - m_graphRect.left() + 1;
        const double H = m_graphRect.bottom() - m_graphRect.top() + 1;
        bool changed = false;
        if (p.x() != m_movePos.x()) {
            // Dragging right moves the view left so the data follows the hand: span 100 over W
            // 200, a 20-pixel drag right shifts 0..100 to -10..90. Y has the opposite sign because
            // pixel y grows downward.
            const double shift = -(p.x() - m_movePos.x()) * (m_maxX - m_minX) / W;
            m_minX += shift;
            m_maxX += shift;
            changed = true;
        }
        if (p.y() != m_movePos.y()) {
            const double shift = (p.y() - m_movePos.y()) * (m_maxY - m_minY) / H;
            m_minY += shift;
            m_maxY += shift;
            changed = true;
        }
        if (changed) {
            // The grab point moves only when a shift was applied, so every step is measured from
            // the last applied position.
            m_movePos = p;
            uncheckAutoScale();
            refreshPixmap();
        }
    }
    QWidget::mouseMoveEvent(event);
}

void XYGraphWidget::mouseReleaseEvent(QMouseEvent *event)
{
    m_rubberBand.hide();

    if (event->button() == Qt::LeftButton) {
        if (m_mode == 1 && m_pressed) {
            m_pressed = false;
            const QRect r = normalisedDrag(m_pressRect);
            // A press without movement stays empty after normalisation, so no range is set, though
            // the plot is still redrawn.
            if (r.left() <= r.right() && r.top() <= r.bottom()) {
                const double L = m_graphRect.left(), T = m_graphRect.top();
                const double R = m_graphRect.right(), B = m_graphRect.bottom();
                const double W = R - L + 1, H = B - T + 1;
                const double spanX = m_maxX - m_minX, spanY = m_maxY - m_minY;
                // Each edge maps by its pixel distance from the plot edge: X 0..50 over L 0, R 99
                // (W 100) with a drag from 20 to 59 gives x0 = 10 and x1 = 30; y0 comes from the
                // bottom pixel because y is inverted.
                const double x0 = m_minX + spanX * (r.left() - L) / W;
                const double x1 = m_maxX - (R - r.right()) * spanX / W;
                const double y0 = m_minY + (B - r.bottom()) * spanY / H;
                const double y1 = m_maxY - (r.top() - T) * spanY / H;
                onSetRectangle(x0, x1, y0, y1);
            }
            refreshPixmap();
        } else if (m_mode == 4) {
            // Ends a pan whether or not the press landed inside the plot.
            m_pressed = false;
            setCursor(Qt::OpenHandCursor);
        } else if ((m_mode == 0 || m_mode == 2 || m_mode == 3) && !m_rangeEdit) {
            const QPoint p = roundPoint(event->position());
            // X labels show values through m_funcX2Tick, so the editor starts from that converted
            // value; Y labels use the raw ends.
            if (m_minXLabelRect.contains(p, true))
                openRangeEditor(m_minXLabelRect, m_funcX2Tick(m_minX, m_funcData),
                                &XYGraphWidget::onMinXEntered);
            else if (m_maxXLabelRect.contains(p, true))
                openRangeEditor(m_maxXLabelRect, m_funcX2Tick(m_maxX, m_funcData),
                                &XYGraphWidget::onMaxXEntered);
            else if (m_minYLabelRect.contains(p, true))
                openRangeEditor(m_minYLabelRect, m_minY, &XYGraphWidget::onMinYEntered);
            else if (m_maxYLabelRect.contains(p, true))
                openRangeEditor(m_maxYLabelRect, m_maxY, &XYGraphWidget::onMaxYEntered);
        }
    }
    QWidget::mouseReleaseEvent(event);
}

// In rectangle mode each axis takes the dragged extent only when it is not empty, and auto-scaling
// is unchecked even if nothing changed; in X-range mode only x0 and x1 are passed on.
void XYGraphWidget::onSetRectangle(double x0, double x1, double y0, double y1)
{
    if (m_actRectangle->isChecked()) {
        if (x1 > x0) {
            m_minX = x0;
            m_maxX = x1;
        }
        if (y1 > y0) {
            m_minY = y0;
            m_maxY = y1;
        }
        uncheckAutoScale();
    } else if (m_actSelectXRange->isChecked()) {
        SetXRange(x0, x1);
    }
}

// ---------------------------------------------------------------- inline axis editors

void XYGraphWidget::openRangeEditor(const QRect &labelRect, double value, void (XYGraphWidget::*slot)())
{
    m_rangeEdit = vossig::newNumberEditor(this, value);
    // Return applies through the given slot; otherwise the next mouse press discards the editor.
    connect(m_rangeEdit, &QLineEdit::returnPressed, this, slot);

    // With a 90 degree rotation the label rect is transposed; the box is then widened to 1.5
    // times, at least 50 pixels (a 20-pixel label gives 50, a 40-pixel one 60), recentred and kept
    // inside the widget.
    QRect r = equalDouble(m_rotation, 90.0) ? labelRect.transposed() : labelRect;
    const QPoint c = center(r);
    r.setWidth(std::max(50, static_cast<int>(1.5 * r.width())));
    setCenter(r, c);
    moveIn(r, QRect(0, 0, width(), height()));
    m_rangeEdit->setGeometry(r);
    m_rangeEdit->show();
    m_rangeEdit->setFocus();
}

void XYGraphWidget::closeRangeEditor()
{
    if (m_rangeEdit) {
        // deleteLater because this runs from the editor's own returnPressed handler; clearing the
        // pointer lets a new editor open.
        m_rangeEdit->deleteLater();
        m_rangeEdit = nullptr;
    }
}

// Reads the editor's text; unreadable text counts as 0. Infinite and NaN
// values are not accepted as range ends.
double XYGraphWidget::takeEditorValue(bool &valid)
{
    const double v = vossig::typedNumber(m_rangeEdit, &valid);
    return valid ? v : 0.0;
}

void XYGraphWidget::onMinXEntered()
{
    bool valid = false;
    // The typed value is in axis units, so m_funcTick2X turns it back into data X before the
    // checks.
    const double v = m_funcTick2X(takeEditorValue(valid), m_funcData);
    // The new min must stay on the min side of the max for either orientation: with 0..100 a min
    // of 50 is taken, with 100..0 (max below min) it must exceed 0; equal ends accept nothing.
    if (valid && std::isfinite(v) && ((m_minX < m_maxX && v < m_maxX) || (m_maxX < m_minX && m_maxX < v))
        && !equalDouble(v, m_minX)) {
        onAutoScaleX(false);
        m_minX = v;
        refreshPixmap();
    }
    closeRangeEditor();
}

void XYGraphWidget::onMaxXEntered()
{
    bool valid = false;
    const double v = m_funcTick2X(takeEditorValue(valid), m_funcData);
    if (valid && std::isfinite(v) && ((m_minX < m_maxX && m_minX < v) || (m_maxX < m_minX && v < m_minX))
        && !equalDouble(v, m_maxX)) {
        onAutoScaleX(false);
        m_maxX = v;
        refreshPixmap();
    }
    closeRangeEditor();
}

void XYGraphWidget::onMinYEntered()
{
    bool valid = false;
    const double v = takeEditorValue(valid);
    if (valid && v < m_maxY && !equalDouble(v, m_minY)) {
        onAutoScaleY(false);
        m_minY = v;
        refreshPixmap();
    }
    closeRangeEditor();
}

void XYGraphWidget::onMaxYEntered()
{
    bool valid = false;
    const double v = takeEditorValue(valid);
    if (valid && v > m_minY && !equalDouble(v, m_maxY)) {
        onAutoScaleY(false);
        m_maxY = v;
        refreshPixmap();
    }
    closeRangeEditor();
}

void XYGraphWidget::onEditMinY()
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, tr("Edit"), tr("Min Y"), QLineEdit::Normal,
                                               vossig::numberText(m_minY), &ok);
    if (!ok)
        return;
    const double v = text.toDouble();
    if (std::isfinite(v) && v < m_maxY && !equalDouble(v, m_minY)) {
        onAutoScaleY(false);
        m_minY = v;
        refreshPixmap();
    }
}

void XYGraphWidget::onEditMaxY()
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, tr("Edit"), tr("Max Y"), QLineEdit::Normal,
                                               vossig::numberText(m_maxY), &ok);
    if (!ok)
        return;
    const double v = text.toDouble();
    if (std::isfinite(v) && v > m_minY && !equalDouble(v, m_maxY)) {
        onAutoScaleY(false);
        m_maxY = v;
        refreshPixmap();
    }
}

// ---------------------------------------------------------------- X-range selection

void XYGraphWidget::SetEnableSelectXRangeFeature(bool enable, const QString &name)
{
    m_xRangeName = name;
    // The feature only shows or hides the two actions; IsEnableSelectXRangeFeature reads that
    // visibility back.
    m_actSelectXRange->setVisible(enable);
    m_actClearXRange->setVisible(enable);
    m_actSelectXRange->setText(QString("Select %1 Range").arg(name));
    m_actClearXRange->setText(QString("Clear %1 Range").arg(name));
}

bool XYGraphWidget::IsEnableSelectXRangeFeature() const
{
    return m_actSelectXRange->isVisible();
}

bool XYGraphWidget::IsEnableSelectXRange() const
{
    return m_actSelectXRange->isChecked();
}

void XYGraphWidget::SetEnableSelectXRange(bool enable)
{
    m_actSelectXRange->setChecked(enable);
}

void XYGraphWidget::onSelectXRange(bool checked)
{
    if (checked) {
        m_actRectangle->setChecked(false);
        m_actZoomIn->setChecked(false);
        m_actZoomOut->setChecked(false);
        m_actMove->setChecked(false);
        // A fresh dialog replaces any earlier one, which is deleted later rather than at once.
        if (m_xRangeDialog)
            m_xRangeDialog->deleteLater();
        m_xRangeDialog = new XRangeInputDialog(m_xRangeName, 'g', 9, this);
        connect(m_xRangeDialog, SIGNAL(edited(double, double)), this, SLOT(onTofRangeEdited(double, double)));
        placeXRangeDialog();
        m_xRangeDialog->show();
        m_xRangeDialog->raise();
        updateModeAndCursor();
        emit xRangeSelectBegin();
    } else {
        // Unchecking ends the mode, signals the end and then destroys the dialog; the selected
        // range itself is kept.
        updateModeAndCursor();
        emit xRangeSelectEnd();
        if (m_xRangeDialog) {
            m_xRangeDialog->deleteLater();
            m_xRangeDialog = nullptr;
        }
    }
}

void XYGraphWidget::onTofRangeEdited(double x_min, double x_max)
{
    SetXRange(x_min, x_max);
}

void XYGraphWidget::SetXRange(double min, double max)
{
    const QByteArray blockText = strprintf("XYGraphWidget::SetXRange(min[%f], max[%f])", min, max).toUtf8();
    _LogBlock block("xygraphwidget", __LINE__, blockText.constData(), 10);

    // A NaN or infinite end would be stored and drawn as a garbage line.
    if (!std::isfinite(min) || !std::isfinite(max)) {
        __log__(10, "INFO", "xygraphwidget", __LINE__, "    not finite, ignored");
        return;
    }
    // Ends are stored ordered: (8, 3) becomes 3..8.
    if (min > max)
        std::swap(min, max);
    // The dialog is updated before the unchanged test, so it shows the ordered ends even when
    // nothing else happens.
    if (m_xRangeDialog) {
        m_xRangeDialog->setXMin(min);
        m_xRangeDialog->setXMax(max);
    }

    const double eps = std::numeric_limits<double>::epsilon();
    // Only logs the difference and a tolerance computed here, then defers the decision to
    // equalDouble.
    auto compare = [&](double a, double b) {
        __log__(10, "INFO", "xygraphwidget", __LINE__,
                "compare, 1[%f] 2[%f] diff[%e] epsilon[%e] tolerance[%e]", a, b, std::fabs(a - b), eps,
                eps * std::max({ 1.0, std::fabs(a), std::fabs(b) }));
        return equalDouble(a, b);
    };
    const bool sameMin = compare(min, m_xRangeMin);
    const bool sameMax = compare(max, m_xRangeMax);
    // When both ends match the stored ones no signal is sent and nothing is repainted.
    if (sameMin && sameMax) {
        __log__(10, "INFO", "xygraphwidget", __LINE__, "    not changed");
        return;
    }
    __log__(10, "INFO", "xygraphwidget", __LINE__, "    changed");
    m_xRangeMin = min;
    m_xRangeMax = max;
    // Clear is enabled only for a non-empty range, so the 0, 0 set by onClearXRange disables it.
    m_actClearXRange->setEnabled(!equalDouble(min, max));
    __log__(10, "INFO", "xygraphwidget", __LINE__, "    emit xRangeSelected(min[%f], max[%f])", min, max);
    emit xRangeSelected(min, max);
    repaint();
}

bool XYGraphWidget::GetXRange(double &min, double &max) const
{
    min = m_xRangeMin;
    max = m_xRangeMax;
    // The ends are written even when false is returned for an empty range.
    return !equalDouble(m_xRangeMin, m_xRangeMax);
}

void XYGraphWidget::onClearXRange()
{
    SetXRange(0, 0);
    // Emitted even when the range was already empty and SetXRange sent nothing.
    emit xRangeSelectClear();
}

void XYGraphWidget::placeXRangeDialog()
{
    if (!m_xRangeDialog)
        return;
    // A widget without a parent anchors to itself; the dialog sits at the anchor frame's right
    // edge, aligned with its top.
    const QWidget *anchor = parentWidget() ? parentWidget() : this;
    const QRect frame = anchor->frameGeometry();
    m_xRangeDialog->move(frame.x() + frame.width(), frame.y());
}

void XYGraphWidget::onParentMoved()
{
    placeXRangeDialog();
}

void XYGraphWidget::onParentActivate()
{
    // Raising on activation keeps the dialog in front of the parent window.
    if (m_xRangeDialog)
        m_xRangeDialog->raise();
}
