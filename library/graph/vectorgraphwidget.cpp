// Series, scaling and peak search of VectorGraphWidget.
#include "vectorgraphwidget.h"

#include "graphcommon_p.h"
#include "peaksearchdialog.h"
#include "utils.h"
#include "xygraphwidget_p.h"

#include <QAction>

#include <algorithm>
#include <cmath>

using vossig::equalDouble;

// m_maxValue stays 0 until setMaxValue is called. peakSearch scales its threshold by this value,
// so a search made before then uses a threshold of 0.
VectorGraphWidget::VectorGraphWidget(QWidget *parent) : XYGraphWidget(parent), m_maxValue(0)
{
    QAction *saveCsv = new QAction(tr("Save CSV..."), this);
    connect(saveCsv, SIGNAL(triggered()), this, SLOT(onSaveCsv()));
    addAction(saveCsv);
}

// The open peak-search dialog is a child and goes with the graph.
VectorGraphWidget::~VectorGraphWidget() = default;

void VectorGraphWidget::setData(const QList<double> &data)
{
    m_data = data;
    // With automatic X, the axis restarts at its initial minimum and is fitted to the number of
    // points. For example, 500 values ask for an X span of 500 indices.
    if (m_autoScaleX) {
        m_minX = m_initMinX;
        adjustAxisX(m_data.size());
    }
}

void VectorGraphWidget::setIndex(const QList<double> &x)
{
    m_index = x;
}

void VectorGraphWidget::setMaxValue(double max)
{
    // A maximum that is not a number would leave the axis without a range;
    // the series' own largest value stands in for it.
    if (!std::isfinite(max)) {
        double dataMax = 0;
        // finiteMax decides whether dataMax is used. When it reports no finite value, for example
        // on an empty series, the maximum becomes 0.
        max = vossig::finiteMax(m_data, dataMax) ? dataMax : 0.0;
    }
    m_maxValue = max;
    if (m_autoScaleY) {
        m_minY = m_initMinY;
        // The axis top is the maximum divided by 0.9, which puts the maximum at 90% of the height.
        // A maximum of 90 asks for a top of 100.
        adjustAxisY(m_maxValue * (10.0 / 9.0));
    }
}

void VectorGraphWidget::setLogScaleY(bool logScale)
{
    m_logScaleY = logScale;
    if (m_autoScaleY)
        adjustAxisY(m_maxValue * (10.0 / 9.0));
    // Unlike the plain setters, switching the Y scale repaints at once.
    refreshPixmap();
}

void VectorGraphWidget::onAutoScaleX(bool checked)
{
    XYGraphWidget::onAutoScaleX(checked);
    if (!checked)
        return;
    m_minX = m_initMinX;
    // An empty series falls back to the initial X maximum. Otherwise m_autoXFromData chooses
    // between the series length and the initial maximum.
    if (m_data.isEmpty())
        m_maxX = m_initMaxX;
    else
        adjustAxisX(m_autoXFromData ? m_data.size() : m_initMaxX);
    refreshPixmap();
}

void VectorGraphWidget::onAutoScaleY(bool checked)
{
    XYGraphWidget::onAutoScaleY(checked);
    if (!checked)
        return;
    m_minY = m_initMinY;
    adjustAxisY(m_maxValue * (10.0 / 9.0));
    refreshPixmap();
}

void VectorGraphWidget::showPeak(const PeakSearch::Gaussian &g)
{
    m_peaks = { g };
    refreshPixmap();
}

void VectorGraphWidget::onPeakSearch()
{
    // A second request brings the existing dialog back instead of opening another one.
    if (m_peakDialogs.showIfExists(this))
        return;
    PeakSearchDialog *dialog = new PeakSearchDialog(this);
    connect(dialog, SIGNAL(search(int, int, bool)), this, SLOT(peakSearch(int, int, bool)));
    m_peakDialogs.add(this, dialog);
}

void VectorGraphWidget::peakSearch(int threshold, int width, bool peak)
{
    // The visible part of the series, in index space as the painting maps it.
    const int n = static_cast<int>(m_data.size());
    const vossig::VisibleRange range
        = vossig::visibleRange(n, m_minX, m_maxX, m_manualX, m_initMinX, m_initMaxX);
    // threshold is a percentage of m_maxValue. For example, 25 with a maximum of 200 gives t = 50.
    const double t = 0.01 * m_maxValue * threshold;

    // Only indices from range.start up to range.end are searched. The peaks come back in index
    // units and are then converted to the axis' units.
    QList<PeakSearch::Gaussian> found = PeakSearch(m_data, range.start, range.end, t, width, peak).exec();
    vossig::peaksToAxisUnits(found, n, m_manualX, m_initMinX, m_initMaxX);
    // The overlay becomes every peak found, replacing the Gaussian that showPeak set.
    m_peaks = found;
    refreshPixmap();
    // Results go to the dialog registered for this graph, if it still exists.
    if (auto *dialog = qobject_cast<PeakSearchDialog *>(m_peakDialogs.m_widgets.value(this, nullptr)))
        dialog->appendResults(m_peaks);
}
