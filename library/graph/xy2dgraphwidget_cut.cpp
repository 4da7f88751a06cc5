// XY2DGraphWidget: 1-D cuts with their projection windows, and the rectangle
// drawn with the mouse, which feeds the zoom, the cut or a region of interest.
#include "xy2dgraphwidget.h"

#include "colorbarwidget.h"
#include "vectorgraphwidget.h"
#include "viewselectedroi.h"
#include "xy2dgraphwidget_p.h"
#include "xyrangeinputdialog.h"

#include "utils.h"

#include <QAction>
#include <QDialog>
#include <QGridLayout>
#include <QPainter>

#include <cmath>

using vossig::clampIndex;
using vossig::equalDouble;
using vossig::roundPixel;
using vossig::sideThickness;
using vossig::truncPixel;

namespace {

// Rounds half away from zero into an index, clamped to [lo, hi].
int roundIndex(double v, int lo, int hi)
{
    // Example: 2.5 becomes 3 and -2.5 becomes -3, which the clamp then lifts to lo.
    return clampIndex(std::round(v), lo, hi);
}

// Sum of column c over rows [r0, r1); rows shorter than c + 1 add nothing.
double columnSum(const QList<QList<double>> &rows, int c, int r0, int r1)
{
    double s = 0;
    for (int r = r0; r < r1; ++r) {
        if (c < rows[r].size())
            s += rows[r][c];
    }
    return s;
}

// Sum of a row over columns [c0, c1), cut to the row's length.
double rowSum(const QList<double> &row, int c0, int c1)
{
    const int end = std::min(c1, static_cast<int>(row.size()));
    double s = 0;
    for (int c = c0; c < end; ++c)
        s += row[c];
    return s;
}

// A projection of the map: per visible column or row its sum over the cut,
// with the totals its notes show.
struct Projection
{
    // One value per entry, parallel to xs; these are what the graph plots.
    QList<double> values;
    // Axis position of each entry, handed to the graph as its index.
    QList<double> xs;
    // Sum of every entry's s, inside or outside the cut, while a cut is active; inside keeps only
    // the entries inside it.
    double total = 0;
    double inside = 0;
    // Largest s seen; it starts at 0, so with only negative sums it stays 0.
    double maximum = 0;

    // One entry at x whose sum over the cut is s; outside the cut it shows
    // only when not insideOnly, and nothing shows while no cut is active.
    void add(double x, bool cutActive, double s, bool insideCut, bool insideOnly)
    {
        xs.append(x);
        double value = 0;
        if (cutActive) {
            // Example with insideOnly: sums of 5 inside and 3 outside give values 5 and 0, total
            // 8, inside 5, maximum 5. Without insideOnly the values are 5 and 3.
            total += s;
            maximum = std::max(maximum, s);
            if (insideCut) {
                inside += s;
                value = s;
            } else {
                value = insideOnly ? 0 : s;
            }
        }
        values.append(value);
    }
};

// Hands a projection to its window's graph, keeping the graph's own Y range
// unless it scales itself. totalName, when given, names the total in the
// notes above the plot.
void showProjection(VectorGraphWidget *graph, const Projection &p, const QString &name, const QString &title,
                    int count, double manualFrom, double manualTo, double minX, double maxX, int decimal,
                    const QString &totalName)
{
    // The graph's current Y range is read before init and put back after it, so a Y range set by
    // hand on the projection survives each refresh; under auto scale the range is left to the
    // graph.
    double yMin = 0, yMax = 0;
    const bool autoY = graph->getMinMaxY(yMin, yMax);
    graph->init(name, title, count, 0, false, autoY);
    graph->initManualX(manualFrom, manualTo);
    graph->setMinMaxX(minX, maxX);
    if (!autoY)
        graph->setMinMaxY(yMin, yMax);
    // Values, maximum and positions are set after the axes, and xs goes in as the index so each
    // value sits at its axis position.
    graph->setData(p.values);
    graph->setMaxValue(p.maximum);
    graph->setDecimalX(decimal);
    graph->setIndex(p.xs);
    if (!totalName.isEmpty())
        graph->setNotes(QString("Inside: %1 / %2: %3").arg(numStr(p.inside), totalName, numStr(p.total)));
}

} // namespace

// ---------------------------------------------------------------- cut rectangle

void XY2DGraphWidget::on1dCut(bool checked)
{
    // m_insideOnlyAction is visible only while the cut is on. Switching the cut on unchecks the
    // other mouse modes, so onSetRectangle sends a dragged rectangle to the cut. The cut starts
    // over the whole map, and refresh1dCut opens the range dialog and both projection windows.
    m_insideOnlyAction->setVisible(checked);
    if (checked) {
        m_actRectangle->setChecked(false);
        m_actZoomIn->setChecked(false);
        m_actZoomOut->setChecked(false);
        m_actMove->setChecked(false);
        if (m_roiAction)
            m_roiAction->setChecked(false);
        m_cutMode = true;
        m_cutActive = true;
        init1dCutRect();
        refresh1dCut(true);
        updateModeAndCursor();
    } else {
        // Switching off clears both flags and redraws the map before close1dCut removes the dialog
        // and the windows.
        m_cutMode = false;
        m_cutActive = false;
        updateModeAndCursor();
        refreshPixmap();
        close1dCut();
    }
}

void XY2DGraphWidget::on1dCutInside(bool checked)
{
    // Only the shown values change (see Projection::add); totals and maximum are computed as
    // before.
    m_insideOnly = checked;
    refresh1dCut(true);
}

void XY2DGraphWidget::init1dCutRect()
{
    // The cut covers the whole map: [0, cols] by [0, rows] in cell units. On a manual axis the
    // same edges are in axis units; for example, 100 columns from -5 with step 0.1 give -5 to 5.
    const int cols = columnCount();
    const int rows = static_cast<int>(m_rows.size());
    m_cutMinX = 0;
    m_cutMaxX = cols;
    m_cutMinY = 0;
    m_cutMaxY = rows;
    // A manual axis holds the rectangle in axis units.
    if (m_manualX) {
        m_cutMinX = m_initMinX;
        m_cutMaxX = m_initMinX + cols * getStepX();
    }
    if (m_manualY) {
        m_cutMinY = m_initMinY;
        m_cutMaxY = m_initMinY + rows * getStepY();
    }
}

void XY2DGraphWidget::init1dCutRectWithDrawingRange()
{
    // The cut becomes exactly the visible range, with no snapping to cells.
    m_cutMinX = m_minX;
    m_cutMaxX = m_maxX;
    m_cutMinY = m_minY;
    m_cutMaxY = m_maxY;
}

void XY2DGraphWidget::update1dCutRect(double x1, double x2, double y1, double y2)
{
    // With no data every edge is 0.
    if (m_rows.isEmpty()) {
        m_cutMinX = m_cutMaxX = m_cutMinY = m_cutMaxY = 0;
    } else {
        // Clamped and rounded in cell positions; on a manual axis the values
        // arrive and are kept in axis units, so they are converted both ways.
        auto snap = [](double a, double b, bool manual, double init, double step, int count, double &lo,
                       double &hi) {
            // Example on a manual X axis from 10 with step 0.5 and 4 columns: a = 10.7 and b =
            // 13.1 become cells 1.4 and 6.2. lo rounds to 1 and hi is cut to 4, so back in axis
            // units the cut is 10.5 to 12. Either order of a and b gives the same result.
            if (manual) {
                a = (a - init) / step;
                b = (b - init) / step;
            }
            const double low = std::min(a, b);
            lo = low < 0 ? 0 : std::round(low);
            hi = std::round(std::min(static_cast<double>(count), std::max(a, b)));
            if (manual) {
                lo = lo * step + init;
                hi = hi * step + init;
            }
        };
        snap(x1, x2, m_manualX, m_initMinX, getStepX(), columnCount(), m_cutMinX, m_cutMaxX);
        snap(y1, y2, m_manualY, m_initMinY, getStepY(), static_cast<int>(m_rows.size()), m_cutMinY,
             m_cutMaxY);
    }
    // The dialog shows the snapped values, not the ones typed or dragged.
    if (m_cutRangeDialog) {
        m_cutRangeDialog->setXMin(m_cutMinX);
        m_cutRangeDialog->setXMax(m_cutMaxX);
        m_cutRangeDialog->setYMin(m_cutMinY);
        m_cutRangeDialog->setYMax(m_cutMaxY);
    }
    refresh1dCut(true);
}

void XY2DGraphWidget::update1dCutRectSimply(double x1, double x2, double y1, double y2)
{
    // Only the endpoints are ordered; nothing is clamped or rounded, unlike update1dCutRect.
    m_cutMinX = std::min(x1, x2);
    m_cutMaxX = std::max(x1, x2);
    m_cutMinY = std::min(y1, y2);
    m_cutMaxY = std::max(y1, y2);
    if (m_cutRangeDialog) {
        m_cutRangeDialog->setXMin(m_cutMinX);
        m_cutRangeDialog->setXMax(m_cutMaxX);
        m_cutRangeDialog->setYMin(m_cutMinY);
        m_cutRangeDialog->setYMax(m_cutMaxY);
    }
    refresh1dCut(true);
}

void XY2DGraphWidget::on1dCutEdited(double x_min, double x_max, double y_min, double y_max)
{
    // Values typed into the range dialog go through the snapping path, which writes the snapped
    // values back into the dialog.
    update1dCutRect(x_min, x_max, y_min, y_max);
}

void XY2DGraphWidget::update1dCutRangeX(double &a, double &b)
{
    // Widens [a, b] outward to whole cells counted from m_initMinX with getStepX, whether or not
    // the axis is manual, and clamps to the map. Example: from 0 with step 2 and 5 columns, 3 to
    // 7.1 becomes cells 1 to 4, so a is 2 and b is 8.
    const double s = getStepX();
    const int cols = columnCount();
    const double lo = std::max(0.0, std::floor((a - m_initMinX) / s));
    const double hi = std::min(static_cast<double>(cols), std::ceil((b - m_initMinX) / s));
    a = lo * s + m_initMinX;
    b = hi * s + m_initMinX;
    if (m_cutRangeDialog) {
        m_cutRangeDialog->setXMin(a);
        m_cutRangeDialog->setXMax(b);
    }
}

void XY2DGraphWidget::update1dCutRangeY(double &a, double &b)
{
    // Same outward widening for Y, clamped to the row count.
    const double s = getStepY();
    const int rows = static_cast<int>(m_rows.size());
    const double lo = std::max(0.0, std::floor((a - m_initMinY) / s));
    const double hi = std::min(static_cast<double>(rows), std::ceil((b - m_initMinY) / s));
    a = lo * s + m_initMinY;
    b = hi * s + m_initMinY;
    if (m_cutRangeDialog) {
        m_cutRangeDialog->setYMin(a);
        m_cutRangeDialog->setYMax(b);
    }
}

void XY2DGraphWidget::setDisplay1dCutIntensity(bool on)
{
    // An unchanged value returns early without a redraw.
    if (on == m_display1dCutIntensity)
        return;
    m_display1dCutIntensity = on;
    refreshPixmap();
}

// ---------------------------------------------------------------- projection windows

void XY2DGraphWidget::plotFrame(QRect &frame, QRect &plot) const
{
    // frame gets the parent's frame geometry. plot gets the map's plot area in the parent's
    // coordinates: the widget's position inside the parent plus the margins, with the colour bar
    // and the right margin taken off the width. refresh1dCut places the projection windows against
    // these two. Without a parent, both come from this widget.
    const QRect G = geometry();
    if (QWidget *parent = parentWidget()) {
        frame = parent->frameGeometry();
        const QPoint P = parent->geometry().topLeft();
        QSize topLeft, bottomRight;
        // getMargin is not const, hence the cast.
        const_cast<XY2DGraphWidget *>(this)->getMargin(topLeft, bottomRight);
        plot.setLeft(P.x() + G.left() + topLeft.width());
        plot.setTop(P.y() + G.top() + topLeft.height());
        plot.setRight(P.x() + G.left() + G.width() - m_colorBar->width() - 1 - bottomRight.width());
        plot.setBottom(P.y() + G.bottom() - bottomRight.height());
    } else {
        frame = frameGeometry();
        plot = G;
    }
}

VectorGraphWidget *XY2DGraphWidget::cutGraph(ModelessWidgetManager &windows)
{
    // The manager keeps its projection window under the null key; the graph returned is the
    // VectorGraphWidget found among that window's children.
    QWidget *window = windows.m_widgets.value(nullptr, nullptr);
    if (!window)
        return nullptr;
    // A window the user has closed is on its way out; it will not be reused.
    if (window->isHidden()) {
        windows.m_widgets.remove(nullptr);
        return nullptr;
    }
    return window->findChild<VectorGraphWidget *>();
}

VectorGraphWidget *XY2DGraphWidget::makeCutWindow(ModelessWidgetManager &windows, bool vertical)
{
    // A frameless dialog parented to the map holds only the graph, with no margins, so the
    // window's edges are the graph's. The vertical projection is rotated 90 degrees and always
    // double buffered; the horizontal one follows the map's setting.
    QDialog *window = new QDialog(this, Qt::FramelessWindowHint);
    QGridLayout *layout = new QGridLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    VectorGraphWidget *graph = new VectorGraphWidget(window);
    layout->addWidget(graph, 0, 0);
    if (vertical) {
        graph->setDoubleBuffered(true);
        graph->setRotation(90);
    } else {
        graph->setDoubleBuffered(m_doubleBuffered);
    }

    // Only the exports and the Y range stay in the projection's menu.
    const QList<QAction *> actions = graph->actions();
    // The loop walks a copy of the action list taken before any change, so the actions added here
    // are not visited. Removing and re-adding Auto Scale Y moves it to the end, where the two Y
    // edit entries follow it; entries not starting with Save are removed.
    for (QAction *action : actions) {
        if (action->text() == QLatin1String("Auto Scale Y")) {
            graph->removeAction(action);
            graph->addAction(action);
            QAction *editMin = new QAction(tr("Edit Min Y ..."), graph);
            connect(editMin, SIGNAL(triggered()), graph, SLOT(onEditMinY()));
            graph->addAction(editMin);
            QAction *editMax = new QAction(tr("Edit Max Y ..."), graph);
            connect(editMax, SIGNAL(triggered()), graph, SLOT(onEditMaxY()));
            graph->addAction(editMax);
        } else if (!action->text().startsWith(QLatin1String("Save"))) {
            graph->removeAction(action);
        }
    }

    // Stored under the null key, where cutGraph and close1dCut look for it.
    windows.add(nullptr, window);
    return graph;
}

void XY2DGraphWidget::refresh1dCut(bool dataChanged)
{
    QRect F, Q;
    plotFrame(F, Q);
    // Inclusive pixel counts of the plot area; for example, a plot from 100 to 499 is 400 wide.
    const int W = Q.right() - Q.left() + 1;
    const int H = Q.bottom() - Q.top() + 1;

    // The range dialog is created on the first refresh after start or after close1dCut, and is
    // filled with the current cut.
    if (!m_cutRangeDialog) {
        m_cutRangeDialog = new XYRangeInputDialog(this, 'g', 6);
        connect(m_cutRangeDialog, SIGNAL(edited(double, double, double, double)), this,
                SLOT(on1dCutEdited(double, double, double, double)));
        m_cutRangeDialog->setXMin(m_cutMinX);
        m_cutRangeDialog->setXMax(m_cutMaxX);
        m_cutRangeDialog->setYMin(m_cutMinY);
        m_cutRangeDialog->setYMax(m_cutMaxY);
        m_cutRangeDialog->show();
        m_cutRangeDialog->raise();
    }

    // A missing or hidden window is replaced by a new one here, so both graphs are valid below.
    VectorGraphWidget *horz = cutGraph(m_cutXWindows);
    if (!horz)
        horz = makeCutWindow(m_cutXWindows, false);
    VectorGraphWidget *vert = cutGraph(m_cutYWindows);
    if (!vert)
        vert = makeCutWindow(m_cutYWindows, true);

    // Sums are recomputed only when asked; onParentMoved passes false, so the windows are only
    // repositioned.
    if (dataChanged)
        computeProjections(horz, vert);

    // The dialog sits just above the frame's top right corner.
    m_cutRangeDialog->move(F.right(), F.top() - m_cutRangeDialog->height());

    QSize mL, mR;
    horz->getMargin(mL, mR);
    const int t1 = sideThickness(H);
    QWidget *horzWindow = horz->window();
    // The horizontal window sits just above the frame and starts its left margin's width before
    // the plot, so its plot area lines up with the map's columns. Its height comes from
    // sideThickness of the plot height.
    horzWindow->move(Q.left() - mL.width(), F.top() - t1);
    horzWindow->resize(mL.width() + W + mR.width(), t1);
    horz->setLogScaleY(m_logZ);
    horz->refreshPixmap();

    vert->getMargin(mL, mR);
    const int t2 = sideThickness(W);
    QWidget *vertWindow = vert->window();
    // The vertical window is rotated, so its left margin runs along its top. It is shifted up by
    // that margin so its plot lines up with the map's rows, and it sits at the frame's right edge.
    vertWindow->move(F.right(), Q.top() - mL.width());
    vertWindow->resize(t2, H + mL.width() + mR.width());
    vert->setLogScaleY(m_logZ);
    vert->refreshPixmap();

    update();
}

void XY2DGraphWidget::computeProjections(VectorGraphWidget *horz, VectorGraphWidget *vert)
{
    // On a manual axis, both the visible range and the cut are brought to cell units, so the index
    // arithmetic below works the same either way.
    const int rows = static_cast<int>(m_rows.size());
    const int cols = columnCount();

    const double sy = getStepY();
    double vy1 = m_minY, vy2 = m_maxY, cy1 = m_cutMinY, cy2 = m_cutMaxY;
    if (m_manualY) {
        vy1 = (vy1 - m_initMinY) / sy;
        vy2 = (vy2 - m_initMinY) / sy;
        cy1 = (cy1 - m_initMinY) / sy;
        cy2 = (cy2 - m_initMinY) / sy;
    }
    const double sx = getStepX();
    double vx1 = m_minX, vx2 = m_maxX, cx1 = m_cutMinX, cx2 = m_cutMaxX;
    if (m_manualX) {
        vx1 = (vx1 - m_initMinX) / sx;
        vx2 = (vx2 - m_initMinX) / sx;
        cx1 = (cx1 - m_initMinX) / sx;
        cx2 = (cx2 - m_initMinX) / sx;
    }

    // The visible range widens outward so partly visible cells count, while the cut edges round to
    // the nearest cell edge. Example: visible X 2.3 to 7.6 gives columns 2 to 7 (colEnd 8), and a
    // cut of 2.5 to 5.4 gives columns 3 and 4 (end 5).
    const int colFirst = clampIndex(std::floor(vx1), 0, cols);
    const int colEnd = clampIndex(std::ceil(vx2), 0, cols);
    const int rowFirst = clampIndex(std::floor(vy1), 0, rows);
    const int rowEnd = clampIndex(std::ceil(vy2), 0, rows);
    const int cutColFirst = roundIndex(cx1, 0, cols);
    const int cutColEnd = roundIndex(cx2, 0, cols);
    const int cutRowFirst = roundIndex(cy1, 0, rows);
    const int cutRowEnd = roundIndex(cy2, 0, rows);

    // Horizontal: one entry per visible column, summed over the cut rows.
    Projection across;
    for (int c = colFirst; c < colEnd; ++c) {
        // Every visible column gets an entry, even outside the cut, and its sum runs only over the
        // cut rows.
        const double s = m_cutActive ? columnSum(m_rows, c, cutRowFirst, cutRowEnd) : 0.0;
        across.add(c * sx + m_initMinX, m_cutActive, s, c >= cutColFirst && c < cutColEnd, m_insideOnly);
    }
    // The horizontal title names the Y span of the cut rows; with no cut it is empty.
    const QString horzTitle = m_cutActive
        ? QString("%1 %2-%3")
              .arg(m_nameY, vossig::numberText(cutRowFirst * sy + m_initMinY),
                   vossig::numberText(cutRowEnd * sy + m_initMinY))
        : QString();
    showProjection(horz, across, m_nameX, horzTitle, cols, std::max(m_initMinX, m_minX),
                   std::min(m_initMaxX, m_maxX), m_minX, m_maxX, getDecimalX(),
                   m_display1dCutIntensity ? QStringLiteral("Total-X") : QString());

    // Vertical: one entry per visible row from the top down, summed over the
    // cut columns.
    Projection down;
    // Rows are added from the highest index down, and the vertical graph gets its X limits high to
    // low to match that order.
    for (int r = rowEnd - 1; r >= rowFirst; --r) {
        const double s = m_cutActive ? rowSum(m_rows[r], cutColFirst, cutColEnd) : 0.0;
        down.add(r * sy + m_initMinY, m_cutActive, s, r >= cutRowFirst && r < cutRowEnd, m_insideOnly);
    }
    const QString vertTitle = m_cutActive
        ? QString("%1 %2-%3")
              .arg(m_nameX, vossig::numberText(cutColFirst * sx + m_initMinX),
                   vossig::numberText(cutColEnd * sx + m_initMinX))
        : QString();
    showProjection(vert, down, m_nameY, vertTitle, rows, std::min(m_initMaxY, m_maxY),
                   std::max(m_initMinY, m_minY), m_maxY, m_minY, getDecimalY(),
                   m_display1dCutIntensity ? QStringLiteral("Total-Y") : QString());
}

void XY2DGraphWidget::close1dCut()
{
    m_cutActive = false;
    update();
    if (m_cutRangeDialog) {
        // Deletion is deferred, but the pointer is cleared now so the next refresh1dCut builds a
        // new dialog.
        m_cutRangeDialog->deleteLater();
        m_cutRangeDialog = nullptr;
    }
    // Forgotten at once, so a cut reopened before the deferred deletion gets
    // new windows.
    for (ModelessWidgetManager *windows : { &m_cutXWindows, &m_cutYWindows }) {
        if (QWidget *window = windows->m_widgets.take(nullptr))
            window->close();
    }
}

void XY2DGraphWidget::get1dData(QList<double> &horz, QList<double> &vert)
{
    // Sums over the visible range rather than the cut: horz gets one entry per visible column over
    // the visible rows, and vert one per visible row over the visible columns. Unlike
    // computeProjections, vert runs from the lowest row up.
    const int rows = static_cast<int>(m_rows.size());
    const int cols = columnCount();
    const double sy = getStepY();
    const double sx = getStepX();
    double vy1 = m_minY, vy2 = m_maxY, vx1 = m_minX, vx2 = m_maxX;
    if (m_manualY) {
        vy1 = (vy1 - m_initMinY) / sy;
        vy2 = (vy2 - m_initMinY) / sy;
    }
    if (m_manualX) {
        vx1 = (vx1 - m_initMinX) / sx;
        vx2 = (vx2 - m_initMinX) / sx;
    }
    const int colFirst = clampIndex(std::floor(vx1), 0, cols);
    const int colEnd = clampIndex(std::ceil(vx2), 0, cols);
    const int rowFirst = clampIndex(std::floor(vy1), 0, rows);
    const int rowEnd = clampIndex(std::ceil(vy2), 0, rows);
    GRAPH_TRACE
        << QString("get1dData Horz:%1-%2 Vert:%3-%4").arg(colFirst).arg(colEnd).arg(rowFirst).arg(rowEnd);

    horz.clear();
    vert.clear();
    for (int c = colFirst; c < colEnd; ++c)
        horz.append(columnSum(m_rows, c, rowFirst, rowEnd));
    for (int r = rowFirst; r < rowEnd; ++r)
        vert.append(rowSum(m_rows[r], colFirst, colEnd));
}

void XY2DGraphWidget::show1dCutWithGauss(const PeakSearch::Gaussian &gx, const PeakSearch::Gaussian &gy)
{
    // The cut is shown over the whole visible range, then each Gaussian is overlaid on the graph
    // refresh1dCut has just made; one whose N equals 0 is not drawn.
    m_cutActive = true;
    init1dCutRectWithDrawingRange();
    refresh1dCut(true);
    if (!equalDouble(gx.N, 0))
        if (VectorGraphWidget *graph = cutGraph(m_cutXWindows))
            graph->showPeak(gx);
    if (!equalDouble(gy.N, 0))
        if (VectorGraphWidget *graph = cutGraph(m_cutYWindows))
            graph->showPeak(gy);
}

void XY2DGraphWidget::onParentMoved()
{
    // A moved parent only needs the windows moved, so the sums are not recomputed.
    if (m_cutAction->isChecked() || m_cutActive)
        refresh1dCut(false);
    else if (m_roiAction && m_roiAction->isChecked())
        refreshROI();
}

void XY2DGraphWidget::onParentActivate()
{
    // When the parent is activated, the modeless windows are raised above it: the cut's dialog and
    // both projection windows, or else the ROI dialog.
    if (m_cutAction->isChecked()) {
        if (m_cutRangeDialog)
            m_cutRangeDialog->raise();
        for (ModelessWidgetManager *windows : { &m_cutXWindows, &m_cutYWindows }) {
            if (QWidget *window = windows->m_widgets.value(nullptr, nullptr))
                window->raise();
        }
    } else if (m_roiAction && m_roiAction->isChecked() && m_roiDialog) {
        m_roiDialog->raise();
    }
}

// ---------------------------------------------------------------- drawing

void XY2DGraphWidget::paintSelectedRect(QPainter &painter)
{
    XYGraphWidget::paintSelectedRect(painter);
    // Clipped to the plot so the cut and ROI outlines stay out of the margins; clipping is
    // switched off again at the end.
    painter.setClipRect(m_graphRect);
    const QRect &R = m_graphRect;
    if (m_cutAction->isChecked()) {
        // Pixels per axis unit. Y is measured down from m_maxY because screen rows grow downward.
        // Example: a plot from 50 to 449 over X 0 to 100 gives 4 pixels per unit, so a cut from 10
        // to 20 spans pixels 90 to 129.
        const double px = (R.right() - R.left() + 1) / (m_maxX - m_minX);
        const double py = m_maxY - m_minY > 0 ? (R.bottom() - R.top() + 1) / (m_maxY - m_minY) : 0;
        const int top = truncPixel((m_maxY - m_cutMaxY) * py + R.top());
        const int left = truncPixel((m_cutMinX - m_minX) * px + R.left());
        const int right = left - 1 + truncPixel((m_cutMaxX - m_cutMinX) * px);
        const int bottom = top - 1 + truncPixel((m_cutMaxY - m_cutMinY) * py);
        m_cutPixelRect = QRect(QPoint(left, top), QPoint(right, bottom));
        painter.setPen(QPen(Qt::red, 1, Qt::DashLine));
        // Each edge is drawn across the whole plot, so the cut shows as two pairs of dashed lines
        // crossing the map.
        painter.drawLine(R.left(), top, R.right(), top);
        painter.drawLine(R.left(), bottom, R.right(), bottom);
        painter.drawLine(left, R.top(), left, R.bottom());
        painter.drawLine(right, R.top(), right, R.bottom());
    } else if (m_roiAction && m_roiAction->isChecked()) {
        painter.setBrush(Qt::NoBrush);
        if (ViewSelectedROI *editor = GetViewSelectedROI()) {
            const QList<QRect> &list = editor->getRoiList();
            for (int i = 0; i < list.size(); ++i) {
                QPen pen(Qt::white, 1);
                // The ROI being edited is dashed, and the others are solid white. Corners are
                // mapped to widget points and the rectangle normalized, so reversed corners still
                // draw.
                if (editor->isEditable() && i == editor->currentIndex()) {
                    pen.setStyle(Qt::CustomDashLine);
                    pen.setDashPattern({ 5, 5 });
                }
                painter.setPen(pen);
                const QPointF a = calcWidgetPoint(list[i].topLeft());
                const QPointF b = calcWidgetPoint(list[i].bottomRight());
                painter.drawRect(QRectF(a, b).normalized());
            }
        }
    }
    painter.setClipping(false);
}

void XY2DGraphWidget::onSetRectangle(double x_min, double x_max, double y_min, double y_max)
{
    // A dragged rectangle goes to the first checked mode: the zoom rectangle, then the cut, then
    // the ROI.
    if (m_actRectangle->isChecked()) {
        XYGraphWidget::onSetRectangle(x_min, x_max, y_min, y_max);
    } else if (m_cutAction->isChecked()) {
        m_cutActive = true;
        // The cut is first widened outward to whole cells; update1dCutRect then clamps it, updates
        // the dialog and refreshes the projections.
        update1dCutRangeX(x_min, x_max);
        update1dCutRangeY(y_min, y_max);
        update1dCutRect(x_min, x_max, y_min, y_max);
    } else if (m_roiAction && m_roiAction->isChecked()) {
        if (ViewSelectedROI *editor = GetViewSelectedROI()) {
            // Corners are turned into integer points with roundPixel before the ROI is added.
            editor->addRoi(QRect(QPoint(roundPixel(x_min), roundPixel(y_min)),
                                 QPoint(roundPixel(x_max), roundPixel(y_max))));
            refreshROI();
        }
    }
}
