// Series model, groups and scaling of MultiVectorGraphWidget.
#include "multivectorgraphwidget.h"

#include "multivectorgraphwidget_p.h"
#include "xygraphwidget_p.h"

#include <QAction>
#include <QDebug>

#include <algorithm>
#include <climits>
#include <cmath>

using vossig::equalDouble;
using vossig::maxSeriesCount;

// Entries are picked modulo 8 wherever a group or row number can pass seven, so group 10 gets
// entry 2, the same colour as group 2.
const QColor MultiVectorGraphWidget::defaultColors[8]
    = { QColor(0xff, 0x33, 0x00), QColor(0xff, 0xff, 0x00), QColor(0x33, 0x99, 0x66),
        QColor(0x00, 0x41, 0xff), QColor(0x66, 0xcc, 0xff), QColor(0xff, 0x99, 0x99),
        QColor(0xff, 0x99, 0x00), QColor(0x99, 0x00, 0x66) };

namespace vossig {

// Accumulates series into sum in place. The first call on an empty sum copies the series whole, so
// the first contributor fixes the sum's length; an empty contributor leaves the sum empty and the
// next one is copied in its place.
void addToSum(Series &sum, const Series &series)
{
    if (sum.values.isEmpty()) {
        sum.values = series.values;
        return;
    }
    // Only the overlap is added: with a sum of 3 values and a series of 5, values 3 and 4 of the
    // series are dropped, and a shorter series leaves the tail of the sum unchanged.
    const qsizetype n = std::min(sum.values.size(), series.values.size());
    if (sum.values.size() != series.values.size()) {
        GRAPH_TRACE << "Dst Size: " << sum.values.size() << " Src Size: " << series.values.size();
    }
    double *dst = sum.values.data();
    const double *src = series.values.constData();
    for (qsizetype i = 0; i < n; ++i)
        dst[i] += src[i];
}

// Sums each run of groupSize consecutive series. With 7 series and groupSize 3 the groups are 0-2,
// 3-5 and 6, the last one partial. groupSize must be at least 1 or the loop never advances.
QList<Series> groupSums(const QList<Series> &series, int groupSize)
{
    QList<Series> sums;
    const int n = static_cast<int>(series.size());
    for (int first = 0; first < n; first += groupSize) {
        Series sum;
        // A group is shown or hidden by its first series, which is the cell the visible-series
        // dialog offers for each group.
        sum.enabled = series[first].enabled;
        sum.color = MultiVectorGraphWidget::defaultColors[sums.size() % 8];
        const int last = std::min(n, first + groupSize);
        for (int s = first; s < last; ++s)
            addToSum(sum, series[s]);
        sums.append(sum);
    }
    return sums;
}

// Sums each channel across groups: channel c takes series c, c+S, c+2S and so on. With S 4 and 10
// series, channel 1 adds series 1, 5 and 9.
QList<Series> channelSums(const QList<Series> &series, int groupSize)
{
    QList<Series> sums;
    const int n = static_cast<int>(series.size());
    // With fewer series than one group there are only as many channels as series, so series[c]
    // stays in range.
    const int channels = std::min(groupSize, n);
    for (int c = 0; c < channels; ++c) {
        Series sum;
        // Visibility and colour of a channel come from its member in group 0.
        sum.enabled = series[c].enabled;
        sum.color = series[c].color;
        for (int s = c; s < n; s += groupSize)
            addToSum(sum, series[s]);
        sums.append(sum);
    }
    return sums;
}

// Adds up every enabled series; with none enabled the result has no values.
Series visibleSum(const QList<Series> &series)
{
    Series sum;
    bool coloured = false;
    for (const Series &s : series) {
        if (!s.enabled)
            continue;
        // The colour comes from the first enabled series that has values, so an empty leading
        // series does not decide it; with none, the default colour stays.
        if (!coloured && !s.values.isEmpty()) {
            sum.color = s.color;
            coloured = true;
        }
        addToSum(sum, s);
    }
    return sum;
}

} // namespace vossig

MultiVectorGraphWidget::MultiVectorGraphWidget(QWidget *parent)
    : XYGraphWidget(parent), m_groupSize(8), m_groupOffset(0), m_addType(AddNone), m_selectedPeak(-1),
      m_peakThreshold(0), m_displayPoints(false), m_resolution(1), m_columnChart(false),
      m_connectPoints(true), m_funcX2Plot(nullptr), m_funcPlot2X(nullptr)
{
    // A new graph starts with one group of 8 series, coloured in order from defaultColors.
    m_series.resize(8);
    for (int i = 0; i < 8; ++i)
        m_series[i].color = defaultColors[i];

    // The direct connection runs onPainting synchronously when painting() is emitted, so the Y
    // range it sets is in place for the redraw that follows.
    connect(this, SIGNAL(painting()), this, SLOT(onPainting()), Qt::DirectConnection);

    QAction *saveCsv = new QAction(tr("Save CSV..."), this);
    connect(saveCsv, SIGNAL(triggered()), this, SLOT(onSaveCsv()));
    addAction(saveCsv);

    QAction *columnChart = new QAction(tr("Column Chart"), this);
    columnChart->setCheckable(true);
    columnChart->setChecked(m_columnChart);
    connect(columnChart, SIGNAL(toggled(bool)), this, SLOT(onColumnChart(bool)));
    addAction(columnChart);

    QAction *connectPoints = new QAction(tr("Connect Points"), this);
    connectPoints->setCheckable(true);
    connectPoints->setChecked(m_connectPoints);
    connect(connectPoints, SIGNAL(toggled(bool)), this, SLOT(onConnectPoints(bool)));
    addAction(connectPoints);

    QAction *peakSearch = new QAction(tr("Peak Search"), this);
    connect(peakSearch, SIGNAL(triggered()), this, SLOT(onPeakSearch()));
    addAction(peakSearch);

    QAction *logScale = new QAction(tr("Log Scale"), this);
    logScale->setCheckable(true);
    logScale->setChecked(false);
    // triggered, unlike toggled, is not emitted by setChecked, so only a user choice switches the
    // axis.
    connect(logScale, SIGNAL(triggered(bool)), this, SLOT(onLogScale(bool)));
    addAction(logScale);

    m_showGrid = true;
    m_actShowGrid->setChecked(true);
    setAttribute(Qt::WA_MouseTracking);
}

// The dialogs are children of the widget and go with it; the registries only
// forget them.
MultiVectorGraphWidget::~MultiVectorGraphWidget() = default;

// m_groupSize is written from outside the class, so every division reads it
// through this bound.
int MultiVectorGraphWidget::groupSize() const
{
    // A size of 0 or less becomes 1 and one above maxSeriesCount becomes maxSeriesCount, so index
    // / groupSize() and the group loops never divide by zero or stall.
    return std::clamp(m_groupSize, 1, maxSeriesCount);
}

unsigned int MultiVectorGraphWidget::resolution() const
{
    // getMaxCount multiplies by this, so a zero would collapse the X range to nothing.
    return m_resolution == 0 ? 1u : m_resolution;
}

// ---------------------------------------------------------------- series

void MultiVectorGraphWidget::setData(int index, const QList<double> &values, double max)
{
    if (index < 0 || index >= maxSeriesCount)
        return;
    // Writing past the end grows the list; the new series get Data's defaults: empty, white and
    // enabled.
    if (index >= m_series.size())
        m_series.resize(index + 1);
    m_series[index].values = values;

    // A maximum that is not a number would poison every later scaling; the
    // data's own largest value stands in for it.
    if (!std::isfinite(max)) {
        double dataMax = 0;
        max = vossig::finiteMax(values, dataMax) ? dataMax : 0.0;
    }
    // Each group keeps one maximum, and the last setData of any of its series replaces it: with
    // group size 8, index 19 writes entry 2, padding entries 0 and 1 with 0 if they are missing.
    const int g = index / groupSize();
    if (g >= m_groupMaxima.size())
        m_groupMaxima.resize(g + 1, 0.0);
    m_groupMaxima[g] = max;

    if (m_autoScaleX) {
        m_minX = m_initMinX;
        adjustAxisX(getMaxCount());
    }
    if (m_autoScaleY) {
        m_minY = m_initMinY;
        // The axis top is 10/9 of the largest expected value, leaving a tenth of the height free:
        // a maximum of 90 gives 100.
        adjustAxisY(10.0 / 9.0 * getMaxValue());
    }
}

void MultiVectorGraphWidget::setEnable(int index, bool enabled)
{
    if (index < 0 || index >= maxSeriesCount)
        return;
    if (index >= m_series.size())
        m_series.resize(index + 1);
    m_series[index].enabled = enabled;
}

void MultiVectorGraphWidget::setColor(int index, QColor color)
{
    if (index < 0 || index >= maxSeriesCount)
        return;
    if (index >= m_series.size())
        m_series.resize(index + 1);
    m_series[index].color = color;
}

void MultiVectorGraphWidget::resizeData(int n)
{
    m_series.resize(std::clamp(n, 0, maxSeriesCount));
}

void MultiVectorGraphWidget::clearData()
{
    // Shrinks to one group and empties its values, but each remaining series keeps its colour and
    // visibility.
    m_series.resize(groupSize());
    for (Data &d : m_series)
        d.values.clear();
    m_groupMaxima.clear();
    m_peaks.clear();
}

void MultiVectorGraphWidget::setManualIndex(const QList<double> &index)
{
    m_manualIndex = index;
}

// ---------------------------------------------------------------- mode and scale

void MultiVectorGraphWidget::setAddType(MultiVectorGraphWidget::AddType addType)
{
    m_addType = addType;
    initMode(m_autoScaleX, m_autoScaleY);
    // getMaxValue depends on m_addType, so the axes are recomputed only after the mode is stored.
    if (m_autoScaleX) {
        m_minX = m_initMinX;
        adjustAxisX(getMaxCount());
    }
    if (m_autoScaleY) {
        m_minY = m_initMinY;
        adjustAxisY(10.0 / 9.0 * getMaxValue());
    }
    // The visible-series table was laid out for the previous mode. The entry
    // goes now, not when the closed dialog is finally deleted, so a request
    // in between opens a fresh one.
    if (QWidget *dialog = m_selectDialogs.m_widgets.value(this, nullptr)) {
        m_selectDialogs.m_widgets.remove(this);
        dialog->close();
    }
    refreshPixmap();
}

void MultiVectorGraphWidget::setResolution(unsigned int resolution)
{
    // An unchanged value returns before the repaint; 0 is stored as 1.
    if (resolution == m_resolution)
        return;
    m_resolution = resolution == 0 ? 1 : resolution;
    refreshPixmap();
}

void MultiVectorGraphWidget::setFuncX2Plot(double (*x2Plot)(double, void *), double (*plot2X)(double, void *))
{
    m_funcX2Plot = x2Plot;
    m_funcPlot2X = plot2X;
    const QList<QAction *> list = actions();
    for (QAction *action : list) {
        // The peak search action is found by its text and only the first match is removed; later
        // calls find nothing to remove.
        if (action->text() == QLatin1String("Peak Search")) {
            removeAction(action);
            break;
        }
    }
}

// ---------------------------------------------------------------- queries

bool MultiVectorGraphWidget::hasData() const
{
    // A series counts as data when it has values, whether enabled or not; getValidDataCount uses
    // the same test.
    return std::any_of(m_series.cbegin(), m_series.cend(), [](const Data &d) { return !d.values.isEmpty(); });
}

bool MultiVectorGraphWidget::getData(int index, QList<double> &out)
{
    if (index < 0 || index >= m_series.size())
        return false;
    out = m_series[index].values;
    return true;
}

int MultiVectorGraphWidget::getValidDataCount()
{
    return static_cast<int>(
        std::count_if(m_series.cbegin(), m_series.cend(), [](const Data &d) { return !d.values.isEmpty(); }));
}

int MultiVectorGraphWidget::getMaxCount()
{
    qsizetype longest = 0;
    for (const Data &d : std::as_const(m_series))
        longest = std::max(longest, d.values.size());
    // Longest series times resolution, widened to 64 bits and capped at INT_MAX: lengths 100 and
    // 250 at resolution 4 give 1000.
    const qint64 count = static_cast<qint64>(longest) * resolution();
    return static_cast<int>(std::min<qint64>(count, INT_MAX));
}

double MultiVectorGraphWidget::getMaxValue()
{
    const int S = groupSize();
    double largest = 0;
    double sum = 0;
    for (double m : std::as_const(m_groupMaxima)) {
        largest = std::max(largest, m);
        sum += m;
    }
    // Upper bounds per mode from the stored group maxima. With S 4 and maxima {10, 30}: AddNone
    // 30, AddGroup 120 (S series each up to the largest maximum), AddChannel 40, and any other
    // mode S times the sum, 160.
    switch (m_addType) {
    case AddNone:
        return largest;
    case AddGroup:
        return S * largest;
    case AddChannel:
        return sum;
    default:
        break;
    }
    if (S > 1)
        return S * sum;
    // Groups of one: group g is series g, and hidden series do not count.
    double visible = 0;
    for (int g = 0; g < m_groupMaxima.size(); ++g) {
        if (g < m_series.size() && m_series[g].enabled)
            visible += m_groupMaxima[g];
    }
    return visible;
}

// ---------------------------------------------------------------- slots

void MultiVectorGraphWidget::onAutoScaleX(bool checked)
{
    XYGraphWidget::onAutoScaleX(checked);
    if (!checked)
        return;
    m_minX = m_initMinX;
    adjustAxisX(m_autoXFromData ? getMaxCount() : m_initMaxX);
    refreshPixmap();
}

void MultiVectorGraphWidget::onAutoScaleY(bool checked)
{
    XYGraphWidget::onAutoScaleY(checked);
    if (!checked)
        return;
    m_minY = m_initMinY;
    adjustAxisY(10.0 / 9.0 * getMaxValue());
    refreshPixmap();
}

void MultiVectorGraphWidget::onColumnChart(bool bColumnChart)
{
    m_columnChart = bColumnChart;
    refreshPixmap();
}

void MultiVectorGraphWidget::onConnectPoints(bool bConnectPoints)
{
    m_connectPoints = bConnectPoints;
    refreshPixmap();
}

void MultiVectorGraphWidget::onLogScale(bool checked)
{
    setLogScaleY(checked);
}

// Runs right before a buffered redraw. The upper bound is what the redraw
// will paint: in the summed modes the largest visible sum, which can exceed
// every single group maximum.
void MultiVectorGraphWidget::onPainting()
{
    if (!m_autoScaleY)
        return;

    // If no candidate is found, top stays at the current axis maximum.
    double top = m_maxY;
    bool haveTop = false;
    const int S = groupSize();
    // Only enabled sums with at least one finite value compete, and the first one found replaces
    // the current top even when it is smaller.
    auto consider = [&](const Data &d) {
        double m = 0;
        if (d.enabled && vossig::finiteMax(d.values, m) && (!haveTop || m > top)) {
            top = m;
            haveTop = true;
        }
    };
    switch (m_addType) {
    case AddNone:
        // This mode uses the stored maxima as they stand, hidden series included, and the first
        // one replaces the current top.
        for (double m : std::as_const(m_groupMaxima)) {
            if (!haveTop || m > top)
                top = m;
            haveTop = true;
        }
        break;
    case AddGroup:
        for (const Data &d : vossig::groupSums(m_series, S))
            consider(d);
        break;
    case AddChannel:
        for (const Data &d : vossig::channelSums(m_series, S))
            consider(d);
        break;
    default:
        consider(vossig::visibleSum(m_series));
        break;
    }

    double bottom = 0;
    // A logarithmic axis cannot start at 0: the bottom is the smallest finite positive value below
    // 1 across all series, hidden ones included, or 1 if there is none. Values {0, 0.02, 5} give
    // 0.02.
    if (m_logScaleY) {
        bottom = 1.0;
        for (const Data &d : std::as_const(m_series)) {
            for (double v : d.values) {
                if (v > 0 && std::isfinite(v) && !equalDouble(v, 0) && v < bottom)
                    bottom = v;
            }
        }
    }
    setMinMaxY(bottom, top);
}
