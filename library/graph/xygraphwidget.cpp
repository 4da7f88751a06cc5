/*
 * Provides a plot widget base that keeps the current and initial axis ranges in data units, the
 * axis names and formatting options, and the context-menu actions built in the constructor. init,
 * initManualX and initManualY set the starting ranges. adjustAxis rounds a maximum up to a 1-2-5
 * step, and calcTicks derives tick positions from a range. calcGraphPointF and calcWidgetPointF
 * convert between pixels of m_graphRect and data values. Setters that change the picture call
 * refreshPixmap; the plain setters only store the value.
 */
#include "xygraphwidget.h"

#include "xygraphwidget_p.h"

#include "utils.h"

#include <QAction>
#include <QLineEdit>
#include <QPalette>

#include <cmath>

using vossig::equalDouble;

// The background colour is static, so it is shared by every instance.
QColor XYGraphWidget::m_backGroundColor = QColor(Qt::black);

namespace {

// This is the default tick mapping; it ignores the data pointer.
double identityX(double x, void *)
{
    return x;
}

// 1, 2 or 5 times the power of ten p, whichever first lies below q.
double niceStep(double q, double p)
{
    // For example, with p = 10, q = 60 gives 50, q = 30 gives 20 and q = 15 gives 10.
    if (q > 5 * p)
        return 5 * p;
    if (q > 2 * p)
        return 2 * p;
    return p;
}

} // namespace

// The action pointers start as null and are created in the body, so slots such as onAutoScaleX
// need a fully constructed widget.
XYGraphWidget::XYGraphWidget(QWidget *parent)
    : DoubleBufferedWidget(parent), m_minX(0), m_maxX(0), m_minY(0), m_maxY(0), m_initMinX(0), m_initMaxX(0),
      m_initMinY(0), m_initMaxY(0), m_xRangeMin(0), m_xRangeMax(0), m_autoScaleX(true), m_autoScaleY(true),
      m_autoXFromData(false), m_manualX(false), m_manualY(false), m_decimalX(0), m_decimalY(0),
      m_tickDecimalX(0), m_tickDecimalY(0), m_funcData(nullptr), m_logScaleY(false),
      m_paintGridLineOnGraph(false), m_mode(0), m_pressed(false), m_rubberBand(QRubberBand::Rectangle, this),
      m_movePos(0, 0), m_actAutoScaleX(nullptr), m_actAutoScaleY(nullptr), m_actRectangle(nullptr),
      m_actZoomIn(nullptr), m_actZoomOut(nullptr), m_actMove(nullptr), m_actShowGrid(nullptr),
      m_actSelectXRange(nullptr), m_actClearXRange(nullptr), m_rangeEdit(nullptr), m_showGrid(true),
      m_printer(QPrinter::ScreenResolution), m_funcX2Tick(identityX), m_funcTick2X(identityX),
      m_xRangeDialog(nullptr)
{
    m_rubberBand.hide();

    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(Qt::lightGray));
    setPalette(pal);
    setAutoFillBackground(true);

    m_actAutoScaleX = new QAction(tr("Auto Scale X"), this);
    m_actAutoScaleX->setCheckable(true);
    m_actAutoScaleX->setChecked(m_autoScaleX);
    // onAutoScaleX sets the same check state again; toggled fires only on a change, so the round
    // trip ends there.
    connect(m_actAutoScaleX, SIGNAL(toggled(bool)), this, SLOT(onAutoScaleX(bool)));
    addAction(m_actAutoScaleX);

    m_actAutoScaleY = new QAction(tr("Auto Scale Y"), this);
    m_actAutoScaleY->setCheckable(true);
    m_actAutoScaleY->setChecked(m_autoScaleY);
    connect(m_actAutoScaleY, SIGNAL(toggled(bool)), this, SLOT(onAutoScaleY(bool)));
    addAction(m_actAutoScaleY);

    m_actRectangle = new QAction(tr("Rectangle"), this);
    m_actRectangle->setCheckable(true);
    // These modes use triggered, not toggled, so a programmatic setChecked, as in the ROI code,
    // does not run their slots.
    connect(m_actRectangle, SIGNAL(triggered()), this, SLOT(onRectangle()));
    addAction(m_actRectangle);

    m_actZoomIn = new QAction(tr("Zoom In"), this);
    m_actZoomIn->setCheckable(true);
    connect(m_actZoomIn, SIGNAL(triggered()), this, SLOT(onZoomIn()));
    addAction(m_actZoomIn);

    m_actZoomOut = new QAction(tr("Zoom Out"), this);
    m_actZoomOut->setCheckable(true);
    connect(m_actZoomOut, SIGNAL(triggered()), this, SLOT(onZoomOut()));
    addAction(m_actZoomOut);

    m_actMove = new QAction(tr("Move"), this);
    m_actMove->setCheckable(true);
    connect(m_actMove, SIGNAL(triggered()), this, SLOT(onMove()));
    addAction(m_actMove);

    QAction *reset = new QAction(tr("Reset"), this);
    connect(reset, SIGNAL(triggered()), this, SLOT(onReset()));
    addAction(reset);

    m_actShowGrid = new QAction(tr("Show Grid"), this);
    m_actShowGrid->setCheckable(true);
    m_actShowGrid->setChecked(true);
    m_showGrid = true;
    connect(m_actShowGrid, SIGNAL(triggered()), this, SLOT(onShowGrid()));
    addAction(m_actShowGrid);

    QAction *print = new QAction(tr("Print..."), this);
    connect(print, SIGNAL(triggered()), this, SLOT(onPrint()));
    addAction(print);

    QAction *save = new QAction(tr("Save PNG..."), this);
    connect(save, SIGNAL(triggered()), this, SLOT(onSave()));
    addAction(save);

    m_actSelectXRange = new QAction(tr("Select X Range"), this);
    m_actSelectXRange->setCheckable(true);
    // The X-range actions start hidden, and clearing starts disabled.
    m_actSelectXRange->setVisible(false);
    connect(m_actSelectXRange, SIGNAL(toggled(bool)), this, SLOT(onSelectXRange(bool)));
    addAction(m_actSelectXRange);

    m_actClearXRange = new QAction(tr("Clear X Range"), this);
    m_actClearXRange->setVisible(false);
    m_actClearXRange->setEnabled(false);
    connect(m_actClearXRange, SIGNAL(triggered()), this, SLOT(onClearXRange()));
    addAction(m_actClearXRange);
}

XYGraphWidget::~XYGraphWidget() = default;

// ---------------------------------------------------------------- axis set-up

void XYGraphWidget::init(const QString &nameX, const QString &nameY, double maxX, double maxY, bool autoX,
                         bool autoY)
{
    m_manualX = false;
    m_manualY = false;
    m_nameX = nameX;
    m_nameY = nameY;
    unsigned int count = 0;
    m_minX = m_initMinX = 0;
    // The X maximum is rounded while m_initMaxX keeps the raw value. For example, maxX 37 gives q
    // 9.25, step 5 and ceil(7.4) = 8, so the axis ends at 40.
    m_maxX = adjustAxis(maxX, count);
    m_minY = m_initMinY = 0;
    adjustAxisY(maxY);
    m_initMaxX = maxX;
    m_initMaxY = maxY;
    m_autoXFromData = autoX;
    // initMode runs last so the auto-scale flags and their menu checks agree before the mode and
    // cursor are set.
    initMode(autoX, autoY);
}

void XYGraphWidget::initMode(bool autoX, bool autoY)
{
    onAutoScaleX(autoX);
    onAutoScaleY(autoY);
    updateModeAndCursor();
}

void XYGraphWidget::initManualX(double min, double max)
{
    // Manual ranges are used exactly, without rounding; adjustAxisX and adjustAxisY later restore
    // these initial maxima.
    m_manualX = true;
    m_minX = m_initMinX = min;
    m_maxX = m_initMaxX = max;
}

void XYGraphWidget::initManualY(double min, double max)
{
    m_manualY = true;
    m_minY = m_initMinY = min;
    m_maxY = m_initMaxY = max;
}

void XYGraphWidget::setInitMaxX(double value)
{
    // An equal value returns early and skips the redraw.
    if (equalDouble(value, m_initMaxX))
        return;
    m_initMaxX = value;
    unsigned int count = 0;
    m_maxX = m_manualX ? value : adjustAxis(value, count);
    refreshPixmap();
}

void XYGraphWidget::setMinMaxX(double min, double max)
{
    // This only stores the range; there is no redraw.
    m_minX = min;
    m_maxX = max;
}

void XYGraphWidget::setMinMaxY(double min, double max)
{
    m_minY = min;
    m_maxY = max;
}

bool XYGraphWidget::getMinMaxX(double &min, double &max)
{
    min = m_minX;
    max = m_maxX;
    // The return value is the auto-scale flag, not a success flag.
    return m_autoScaleX;
}

bool XYGraphWidget::getMinMaxY(double &min, double &max)
{
    min = m_minY;
    max = m_maxY;
    return m_autoScaleY;
}

void XYGraphWidget::getInitMinMaxX(double &min, double &max) const
{
    min = m_initMinX;
    max = m_initMaxX;
}

void XYGraphWidget::getInitMinMaxY(double &min, double &max) const
{
    min = m_initMinY;
    max = m_initMaxY;
}

void XYGraphWidget::adjustAxisX(double value)
{
    unsigned int count = 0;
    m_maxX = m_manualX ? m_initMaxX : adjustAxis(value, count);
}

void XYGraphWidget::adjustAxisY(double value)
{
    // A manual axis keeps its initial maximum. A log axis takes the smallest power of ten at or
    // above the value, and at least 1: for example, 350 gives 1000 and 0.5 gives 1.
    if (m_manualY) {
        m_maxY = m_initMaxY;
    } else if (m_logScaleY) {
        // Integer exponent, bounded by the largest finite power of ten, so an
        // infinite or NaN maximum cannot keep the loop running.
        double power = 1;
        for (int k = 0; k < 308 && power < value; ++k)
            power *= 10;
        m_maxY = power;
    } else {
        unsigned int count = 0;
        m_maxY = adjustAxis(value, count);
    }
}

// ---------------------------------------------------------------- labels and options

void XYGraphWidget::setNameX(const QString &name)
{
    if (name == m_nameX)
        return;
    m_nameX = name;
    refreshPixmap();
}

void XYGraphWidget::setNameY(const QString &name)
{
    if (name == m_nameY)
        return;
    m_nameY = name;
    refreshPixmap();
}

QString XYGraphWidget::getNameX() const
{
    return m_nameX;
}

QString XYGraphWidget::getNameY() const
{
    return m_nameY;
}

void XYGraphWidget::setNotes(const QString &notes)
{
    m_notes = notes;
}

void XYGraphWidget::setTitle(const QString &title)
{
    m_title = title;
}

void XYGraphWidget::setDecimalX(int decimal)
{
    m_decimalX = decimal;
}

void XYGraphWidget::setDecimalY(int decimal)
{
    m_decimalY = decimal;
}

int XYGraphWidget::getDecimalX() const
{
    return m_decimalX;
}

int XYGraphWidget::getDecimalY() const
{
    return m_decimalY;
}

void XYGraphWidget::setLogScaleY(bool logScale)
{
    m_logScaleY = logScale;
    refreshPixmap();
}

void XYGraphWidget::SetPaintGridLineOnGraph(bool onGraph)
{
    m_paintGridLineOnGraph = onGraph;
    refreshPixmap();
}

void XYGraphWidget::onShowGrid()
{
    // This flips the stored state rather than reading the action; both start as true.
    m_showGrid = !m_showGrid;
    refreshPixmap();
}

void XYGraphWidget::onAutoScaleX(bool checked)
{
    m_autoScaleX = checked;
    m_actAutoScaleX->setChecked(checked);
}

void XYGraphWidget::onAutoScaleY(bool checked)
{
    m_autoScaleY = checked;
    m_actAutoScaleY->setChecked(checked);
}

void XYGraphWidget::onReset()
{
    // Only the two auto-scale flags and their checks are set here; there is no redraw.
    onAutoScaleX(true);
    onAutoScaleY(true);
}

void XYGraphWidget::setFuncX2Tick(double (*x2Tick)(double, void *), double (*tick2X)(double, void *),
                                  void *data)
{
    // A null function is replaced by the identity, so both pointers can always be called.
    m_funcX2Tick = x2Tick ? x2Tick : identityX;
    m_funcTick2X = tick2X ? tick2X : identityX;
    m_funcData = data;
}

QString XYGraphWidget::getLabelX(double value)
{
    return numStr(value);
}

QString XYGraphWidget::getLabelY(double value)
{
    return numStr(value);
}

double XYGraphWidget::LOG10(double x)
{
    // Non-positive input gives 0 rather than a NaN or infinite logarithm.
    return x > 0 ? std::log10(x) : 0;
}

// ---------------------------------------------------------------- rounding and ticks

double XYGraphWidget::adjustAxis(double value, unsigned int &count)
{
    if (!std::isfinite(value)) {
        // A non-finite value is returned unchanged, with the minimum count of 4.
        count = 4;
        return value;
    }
    // Negative maxima are rounded by their magnitude: the smallest multiple
    // of the step at or above the value.
    const double q = std::fabs(value) / 4;
    // p is the power of ten at or below a quarter of |value|. A value of 0 makes p equal 0, which
    // is replaced by 1, so 0 comes back as 0 with count 4.
    double p = std::pow(10.0, std::floor(std::log10(q)));
    if (!(p > 0) || !std::isfinite(p))
        p = 1;
    const double step = niceStep(q, p);
    const double m = std::ceil(value / step);
    // count is the number of steps up to the rounded maximum, at least 4 and capped to the
    // unsigned range; for example, 37 gives 8.
    count = m > 4 ? static_cast<unsigned int>(std::min(m, 4294967295.0)) : 4u;
    return m * step;
}

QList<double> XYGraphWidget::calcTicks(double a, double b, int &decimal)
{
    QList<double> ticks;
    if (!std::isfinite(a) || !std::isfinite(b))
        return ticks;

    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    // The ticks are worked out on the ordered range and reversed at the end for a descending axis.
    const bool reversed = a > b;

    const double q = std::fabs(hi - lo) / 4;
    double p = std::pow(10.0, std::floor(std::log10(q)));
    if (!std::isfinite(p))
        return ticks; // a span beyond the double range
    // Below 1, decimal <= 0 keeps the step at 1 or more. Otherwise the step becomes the first of
    // 0.1, 0.01 or 0.001 that is not above q, and decimal is set to its digit count. For example,
    // a span of 0.2 gives q 0.05, p 0.01, decimal 2 and step 0.02.
    if (p < 1) {
        if (decimal <= 0) {
            p = 1;
        } else {
            int k = 1;
            while (k < 3 && std::pow(10.0, -k) > q)
                ++k;
            p = std::pow(10.0, -k);
            decimal = k;
        }
    }
    const double step = niceStep(q, p);

    // top and bottom count steps from zero. For example, lo 3 and hi 37 give step 5, bottom 1 and
    // top 7, so the ticks are 5, 10, ..., 35.
    const double top = std::floor(hi / step);
    const double bottom = std::ceil(lo / step);
    // No multiple of the step inside the range: no ticks; the caller adds the
    // range ends itself.
    if (top < bottom)
        return ticks;
    const double first = bottom * step;
    // The step keeps the count near ten; the cap only bounds pathological
    // spans where the step falls below the resolution of the values.
    const double n = std::min(top - bottom, 1000.0);
    if (n < 1) {
        ticks.append(first);
    } else {
        const int count = static_cast<int>(n);
        // d equals the step unless the 1000 cap lowered the count; then 1001 ticks spread evenly
        // between the same ends.
        const double d = (top * step - first) / count;
        for (int i = 0; i <= count; ++i)
            ticks.append(first + i * d);
    }

    // Rounding must not push a tick past the ends.
    const double slack = 1e-9 * step;
    ticks.erase(std::remove_if(ticks.begin(), ticks.end(),
                               [&](double t) { return t < lo - slack || t > hi + slack; }),
                ticks.end());
    if (reversed)
        std::reverse(ticks.begin(), ticks.end());
    return ticks;
}

// ---------------------------------------------------------------- coordinate mapping

QPointF XYGraphWidget::calcGraphPointF(const QPointF &pixel) const
{
    const double L = m_graphRect.left(), T = m_graphRect.top();
    const double R = m_graphRect.right(), B = m_graphRect.bottom();
    // The width counts pixels inclusively and y is flipped. For example, with left 0, right 99 and
    // an X range of 0 to 10, pixel 50 maps to 5.
    const double x = m_minX + (pixel.x() - L) / (R - L + 1) * (m_maxX - m_minX);
    const double y = m_minY + (B - pixel.y()) / (B - T + 1) * (m_maxY - m_minY);
    return QPointF(x, y);
}

QPointF XYGraphWidget::calcWidgetPointF(const QPointF &data) const
{
    const double L = m_graphRect.left(), T = m_graphRect.top();
    const double R = m_graphRect.right(), B = m_graphRect.bottom();
    // This is the exact inverse of calcGraphPointF.
    const double px = L + (R - L + 1) / (m_maxX - m_minX) * (data.x() - m_minX);
    const double py = B - (B - T + 1) / (m_maxY - m_minY) * (data.y() - m_minY);
    return QPointF(px, py);
}

QPoint XYGraphWidget::calcGraphPoint(const QPoint &pixel) const
{
    // The result is rounded to whole data units by roundPoint.
    return vossig::roundPoint(calcGraphPointF(QPointF(pixel)));
}

QPoint XYGraphWidget::calcWidgetPoint(const QPoint &data) const
{
    return vossig::roundPoint(calcWidgetPointF(QPointF(data)));
}
