// XY2DGraphWidget: construction, data rows, cell steps, Z range and layout.
#include "xy2dgraphwidget.h"

#include "colorbarwidget.h"
#include "xy2dgraphwidget_p.h"

#include <QAction>
#include <QDebug>
#include <QDialog>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>
#include <limits>

using vossig::equalDouble;

// The default scale runs from black at the minimum through blue, green and yellow to red at the
// maximum.
QColor XY2DGraphWidget::colMin = QColor(0x00, 0x00, 0x00);
QColor XY2DGraphWidget::colHalfMin = QColor(0x00, 0x00, 0xff);
QColor XY2DGraphWidget::colHalf = QColor(0x00, 0xff, 0x00);
QColor XY2DGraphWidget::colHalfMax = QColor(0xff, 0xff, 0x00);
QColor XY2DGraphWidget::colMax = QColor(0xff, 0x00, 0x00);

XY2DGraphWidget::XY2DGraphWidget(QWidget *parent)
    : XYGraphWidget(parent), m_autoButton(nullptr), m_colorBar(nullptr), m_colorBarMenu(nullptr), m_minZ(0),
      m_maxZ(100), m_stepX(0), m_stepY(0), m_resolutionX(1), m_resolutionY(1), m_cutAction(nullptr),
      m_cutMode(false), m_cutActive(false), m_insideOnlyAction(nullptr), m_insideOnly(false), m_logZ(false),
      m_cutMinX(0), m_cutMaxX(0), m_cutMinY(0), m_cutMaxY(0), m_cutEdge(0), m_cutRangeDialog(nullptr),
      m_roiAction(nullptr), m_roiDialog(nullptr), m_display1dCutIntensity(false),
      m_d(new XY2DGraphWidgetPrivate)
{
    SetPaintGridLineOnGraph(true);
    // Provisional margin; it is replaced once the Auto button has been sized.
    m_margins.setRight(56);

    m_colorBar = new ColorBarWidget(this);
    handStopsToColorBar();
    // Edits made on the colour bar reach onMinZChanged and onMaxZChanged, which store the bound
    // and repaint.
    connect(m_colorBar, SIGNAL(onMinChanged(double)), this, SLOT(onMinZChanged(double)));
    connect(m_colorBar, SIGNAL(onMaxChanged(double)), this, SLOT(onMaxZChanged(double)));
    connect(m_colorBar, SIGNAL(sizeChanging(int)), this, SLOT(onColorBarSizeChanging(int)));
    connect(m_colorBar, SIGNAL(beginEditingText()), this, SLOT(onEditingColorBar()));
    connect(m_colorBar, SIGNAL(EditLineDeleted()), this, SLOT(onFinishEditingColorBar()));

    m_autoButton = new QPushButton(tr("Auto"), this);
    m_autoButton->setCheckable(true);
    m_autoButton->setChecked(m_colorBar->isAutoScale());
    connect(m_autoButton, SIGNAL(toggled(bool)), this, SLOT(onAutoScaleZToggled(bool)));
    m_autoButton->setAutoDefault(false);
    // Sized for the longer of its two texts.
    m_autoButton->setText(tr("Manual"));
    m_autoButton->adjustSize();
    m_autoButton->setText(tr("Auto"));
    // The right margin reserves the button width plus a 6-pixel gap. adjustWidgetPosition gives
    // the colour bar this width.
    m_margins.setRight(m_autoButton->width() + 6);

    QAction *saveCsv = new QAction(tr("Save CSV..."), this);
    connect(saveCsv, SIGNAL(triggered()), this, SLOT(onSaveCsv()));
    addAction(saveCsv);

    m_cutAction = new QAction(tr("1D Cut"), this);
    m_cutAction->setCheckable(true);
    connect(m_cutAction, SIGNAL(toggled(bool)), this, SLOT(on1dCut(bool)));
    addAction(m_cutAction);

    m_insideOnlyAction = new QAction(tr("Inside Only"), this);
    m_insideOnlyAction->setCheckable(true);
    m_insideOnlyAction->setVisible(false);
    connect(m_insideOnlyAction, SIGNAL(toggled(bool)), this, SLOT(on1dCutInside(bool)));
    addAction(m_insideOnlyAction);

    QAction *logScale = new QAction(tr("Log Scale"), this);
    logScale->setCheckable(true);
    // Connected to triggered, not toggled, so a programmatic setChecked does not call onLogScale.
    connect(logScale, SIGNAL(triggered(bool)), this, SLOT(onLogScale(bool)));
    addAction(logScale);

    // Mouse tracking lets move events arrive with no button held.
    setMouseTracking(true);
    adjustWidgetPosition(size());
}

XY2DGraphWidget::~XY2DGraphWidget()
{
    // The cut windows are closed and the ROI dialog hidden before the private data is deleted.
    close1dCut();
    if (m_roiAction && m_roiAction->isChecked() && m_roiDialog) {
        m_roiDialog->hide();
        refreshPixmap();
    }
    delete m_d;
}

// ---------------------------------------------------------------- data

void XY2DGraphWidget::setData(int row, const QList<double> &values, double rowMax, bool refreshCut)
{
    // A rejected row leaves the map unchanged.
    if (row < 0 || row >= maxMapRows || values.size() > maxMapColumns) {
        qWarning() << "XY2DGraphWidget::setData: row" << row << "with" << values.size()
                   << "values is out of bounds; ignored.";
        return;
    }
    if (row >= m_rows.size()) {
        // Growing pads the rows in between. Writing row 5 into an empty map creates rows 0..4 as
        // empty lists with maximum 0.
        m_rows.resize(row + 1);
        m_rowMax.resize(row + 1, 0.0);
    }
    m_rows[row] = values;
    m_rowMax[row] = rowMax;
    if (static_cast<int>(m_d->rowMinValid.size()) < m_rows.size()) {
        // The cache vectors grow with the rows: entries are marked invalid, with a smallest
        // positive value of 1.0.
        m_d->rowMinValid.resize(m_rows.size(), 0);
        m_d->rowMinPositive.resize(m_rows.size(), 1.0);
    }
    // A rewritten row must have its smallest positive value computed again in autoLogMinZ.
    m_d->rowMinValid[row] = 0;

    if (m_autoScaleX) {
        m_minX = m_initMinX;
        // The X axis is fitted to the longest row times the X resolution.
        adjustAxisX(getMaxCount());
    }
    if (m_autoScaleY) {
        m_minY = m_initMinY;
        adjustAxisY(m_initMaxY);
    }
    if (refreshCut && m_cutAction->isChecked())
        refresh1dCut(true);
}

void XY2DGraphWidget::getData(QList<QList<double>> &out)
{
    out = m_rows;
}

void XY2DGraphWidget::clearData()
{
    m_rows.clear();
    m_rowMax.clear();
    m_d->rowMinValid.clear();
    m_d->rowMinPositive.clear();
    // Clearing also restores automatic Z, closes the cut windows and hides the ROI dialog.
    m_autoButton->setChecked(true);
    onAutoScaleZToggled(true);
    close1dCut();
    if (m_roiAction && m_roiAction->isChecked() && m_roiDialog) {
        m_roiDialog->hide();
        refreshPixmap();
    }
}

double XY2DGraphWidget::getMaxValue()
{
    double max = 0;
    // This is the largest owner-supplied row maximum, never below 0. An empty map, or one with
    // only negative maxima, gives 0.
    for (double v : m_rowMax)
        max = std::max(max, v);
    return max;
}

// The longest row decides the column count: a short or empty first row must
// not hide the rest of the map.
int XY2DGraphWidget::columnCount() const
{
    qsizetype longest = 0;
    for (const QList<double> &row : m_rows)
        longest = std::max(longest, row.size());
    return static_cast<int>(longest);
}

int XY2DGraphWidget::getMaxCount()
{
    // The product is computed in 64 bits and clamped to int. For example, 2,000,000 columns times
    // a resolution of 2,000 would overflow an int.
    const qint64 count = static_cast<qint64>(columnCount()) * m_resolutionX;
    return static_cast<int>(std::min<qint64>(count, std::numeric_limits<int>::max()));
}

// ---------------------------------------------------------------- cells and axes

void XY2DGraphWidget::setStepX(double step)
{
    m_stepX = step;
}

void XY2DGraphWidget::setStepY(double step)
{
    m_stepY = step;
}

double XY2DGraphWidget::getStepX()
{
    // An explicit step wins. A step of 0 is derived: an initial X range of 0..100 over 50 columns
    // gives 2.
    if (!equalDouble(m_stepX, 0))
        return m_stepX;
    const int columns = columnCount();
    // An empty map returns 1e-5 rather than dividing by zero.
    if (columns == 0)
        return 1e-5;
    return (m_initMaxX - m_initMinX) / columns;
}

double XY2DGraphWidget::getStepY()
{
    if (!equalDouble(m_stepY, 0))
        return m_stepY;
    if (m_rows.isEmpty())
        return 1e-5;
    // As for X, the initial Y range is divided by the row count, padded empty rows included.
    return (m_initMaxY - m_initMinY) / m_rows.size();
}

void XY2DGraphWidget::setResolution(unsigned int x, unsigned int y)
{
    // A resolution of 0 is read as 1.
    x = std::max(1u, x);
    y = std::max(1u, y);
    if (x != m_resolutionX) {
        m_resolutionX = x;
        refreshPixmap();
    }
    if (y != m_resolutionY) {
        m_resolutionY = y;
        refreshPixmap();
    }
}

// ---------------------------------------------------------------- Z scale

void XY2DGraphWidget::onMinZChanged(double min)
{
    // A value equal to the current one causes neither a colour bar update nor a repaint.
    if (equalDouble(min, m_minZ))
        return;
    m_minZ = min;
    m_colorBar->setMin(min);
    refreshPixmap();
}

void XY2DGraphWidget::onMaxZChanged(double max)
{
    if (equalDouble(max, m_maxZ))
        return;
    m_maxZ = max;
    m_colorBar->setMax(max);
    refreshPixmap();
}

void XY2DGraphWidget::onAutoScaleZToggled(bool checked)
{
    m_colorBar->setAutoScale(checked);
    // Keeps the button in step when called from code, as clearData does.
    m_autoButton->setChecked(checked);
    m_autoButton->setText(checked ? tr("Auto") : tr("Manual"));
    refreshPixmap();
}

bool XY2DGraphWidget::getMaxZ(double &max)
{
    // max is the stored maximum either way. The return value says whether it comes from
    // auto-scaling.
    max = m_maxZ;
    return m_colorBar->isAutoScale();
}

void XY2DGraphWidget::onLogScale(bool checked)
{
    m_logZ = checked;
    m_colorBar->setLogScale(checked);
    refreshPixmap();
    // Cut windows are redrawn for the new scale without a data change.
    if (m_cutActive)
        refresh1dCut(false);
}

void XY2DGraphWidget::setColorBarTicks(int n)
{
    m_colorBar->setTicks(n);
}

QColor XY2DGraphWidget::getColor(double value)
{
    // The scale is built on every call from the current Z range, log flag and stops. A value it
    // cannot colour gives an invalid QColor.
    const vossig::ColorScale scale(m_minZ, m_maxZ, m_logZ, colMin, colHalfMin, colHalf, colHalfMax, colMax);
    QRgb rgb = 0;
    if (!scale.color(value, rgb))
        return QColor();
    return QColor::fromRgb(rgb);
}

// Smallest positive value of the data, never above 1; per-row results are
// kept until the row is written again.
double XY2DGraphWidget::autoLogMinZ()
{
    const double eps = std::numeric_limits<double>::epsilon();
    // Rows replaced behind setData's back (a subclass may write m_rows) void
    // the whole cache.
    if (m_d->rowMinValid.size() != static_cast<size_t>(m_rows.size())) {
        m_d->rowMinValid.assign(m_rows.size(), 0);
        m_d->rowMinPositive.assign(m_rows.size(), 1.0);
    }
    double min = 1.0;
    for (int r = 0; r < m_rows.size(); ++r) {
        // Only invalidated rows are scanned again. For rows {0, 0.5, 2} and {-1, 0.2}, the results
        // are 0.5 and 0.2, so the function returns 0.2. Values of 1 or more never lower a row's
        // result below its start of 1.0.
        if (!m_d->rowMinValid[r]) {
            double rowMin = 1.0;
            for (double v : m_rows[r]) {
                // "Not 0" by the library's rule: |v| > eps * max(1, |v|).
                if (v > eps && v < rowMin)
                    rowMin = v;
            }
            m_d->rowMinPositive[r] = rowMin;
            m_d->rowMinValid[r] = 1;
        }
        min = std::min(min, m_d->rowMinPositive[r]);
    }
    return min;
}

// ---------------------------------------------------------------- marked points

void XY2DGraphWidget::showPoint(double x, double y)
{
    // Points accumulate until hidePoint removes all of them.
    m_points.append(QPointF(x, y));
    refreshPixmap();
}

void XY2DGraphWidget::hidePoint()
{
    m_points.clear();
    refreshPixmap();
}

// ---------------------------------------------------------------- layout and view

void XY2DGraphWidget::adjustWidgetPosition(QSize size)
{
    const int reserve = m_margins.right();
    // The button sits top-right with its bottom edge at y = 30. The colour bar starts at y = 30,
    // and its height leaves 30 pixels above and below, never less than 0.
    m_autoButton->move(size.width() - m_autoButton->width() - 6, 30 - m_autoButton->sizeHint().height());
    m_colorBar->move(size.width() - reserve, 30);
    m_colorBar->resize(reserve, std::max(0, size.height() - 60));
}

void XY2DGraphWidget::resizeEvent(QResizeEvent *event)
{
    // A resize moves the side widgets, repaints, and recomputes the cut windows while a cut is on.
    adjustWidgetPosition(event->size());
    refreshPixmap();
    if (m_cutAction->isChecked())
        refresh1dCut(true);
}

void XY2DGraphWidget::onColorBarSizeChanging(int width)
{
    // Dragging the colour bar sets the right margin directly, so the plot narrows or widens with
    // it.
    m_margins.setRight(width);
    m_colorBar->move(this->width() - width, 30);
    m_colorBar->resize(width, std::max(0, height() - 60));
    refreshPixmap();
    if (m_cutAction->isChecked())
        refresh1dCut(true);
}

void XY2DGraphWidget::onAutoScaleX(bool checked)
{
    XYGraphWidget::onAutoScaleX(checked);
    if (checked) {
        m_minX = m_initMinX;
        adjustAxisX(getMaxCount());
        refreshPixmap();
    }
}

void XY2DGraphWidget::onAutoScaleY(bool checked)
{
    XYGraphWidget::onAutoScaleY(checked);
    if (checked) {
        m_minY = m_initMinY;
        // In automatic mode the Y axis is fitted to the number of rows.
        adjustAxisY(m_rows.size());
        refreshPixmap();
    }
}

void XY2DGraphWidget::onReset()
{
    XYGraphWidget::onReset();
    if (m_cutAction->isChecked())
        refresh1dCut(true);
}

void XY2DGraphWidget::updateModeAndCursor()
{
    XYGraphWidget::updateModeAndCursor();
    // The base class's mode 0 becomes mode 1 while cut mode or ROI selection is on.
    if (m_mode == 0 && (m_cutMode || (m_roiAction && m_roiAction->isChecked())))
        m_mode = 1;
    // The cut edge is cleared so that no edge drag carries over into the new mode.
    m_cutEdge = 0;
}

// Intentionally empty hooks for the colour bar's text-editing signals.
void XY2DGraphWidget::onEditingColorBar() { }

void XY2DGraphWidget::onFinishEditingColorBar() { }
