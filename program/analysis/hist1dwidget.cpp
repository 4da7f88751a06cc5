// Model, peak search and background colour of Hist1DWidget; the drawing and
// the bin tool tip are in hist1dwidget_paint.cpp.
#include "hist1dwidget.h"

#include "multiseriespeaksearchdialog.h"
#include "sharedobjects.h"

#include <QAction>
#include <QColorDialog>

#include <cmath>
#include <limits>

namespace {

// The size of the label and style lists; the setters ignore indices outside it.
constexpr int seriesCount = 8;

} // namespace

// Styles start as Qt::NoPen, which draws nothing, until setLineStyle sets them.
Hist1DWidget::Hist1DWidget(QWidget *parent)
    : MultiVectorGraphWidget(parent), m_seriesLabels(seriesCount), m_lineStyles(seriesCount, Qt::NoPen)
{
    m_backgroundColorAction = new QAction(tr("Edit Background Color..."), this);

    // The library's own peak search knows nothing of bin units; this graph
    // answers the same menu entry with its multi-series dialog.
    const QList<QAction *> list = actions();
    for (QAction *action : list) {
        // The entry is found by its exact text; if no action matches, the entry keeps the base
        // widget's behaviour.
        if (action->text() == QLatin1String("Peak Search")) {
            // Drops every connection of the action, including the base widget's own handler,
            // before this one is added.
            action->disconnect();
            connect(action, &QAction::triggered, this, &Hist1DWidget::showPeakSearchDialog);
            break;
        }
    }

    connect(m_backgroundColorAction, &QAction::triggered, this, &Hist1DWidget::editBackgroundColor);
    addAction(m_backgroundColorAction);
}

Hist1DWidget::~Hist1DWidget()
{
    delete m_backgroundColorAction;
}

void Hist1DWidget::setBinWidth(double bin_width)
{
    // The setters only store their value; it shows at the caller's next update().
    m_binWidth = bin_width;
}

void Hist1DWidget::setLineWidth(double line_width)
{
    m_lineWidth = line_width;
}

void Hist1DWidget::setLineOpacity(int opacity)
{
    m_lineOpacity = opacity;
}

void Hist1DWidget::enableAntiAliasing(bool enabled)
{
    m_antiAliasing = enabled;
}

void Hist1DWidget::setSeriesLabel(int index, QString label)
{
    if (index < 0 || index >= seriesCount)
        return;
    m_seriesLabels[index] = label;
}

void Hist1DWidget::setLineStyle(int index, Qt::PenStyle style)
{
    if (index < 0 || index >= seriesCount)
        return;
    m_lineStyles[index] = style;
}

void Hist1DWidget::setInitXRange(double min, double max)
{
    m_initMinX = min;
    m_initMaxX = max;
}

void Hist1DWidget::setInitYRange(double min, double max)
{
    m_initMinY = min;
    m_initMaxY = max;
}

void Hist1DWidget::enableAutoScaling(bool enabled)
{
    onAutoScaleX(enabled);
    onAutoScaleY(enabled);
}

void Hist1DWidget::editBackgroundColor()
{
    const QColor color = QColorDialog::getColor(m_backGroundColor, this, tr("Background Color"));
    // Cancel gives an invalid colour, which keeps the old one; the signal is sent either way so
    // that the dialog comes back to the front.
    if (color.isValid())
        m_backGroundColor = color;
    update();
    emit colorDialogClosed();
}

void Hist1DWidget::showPeakSearchDialog()
{
    m_peaks.clear();
    m_displayPoints = false;
    // The earlier dialog and its peaks are removed before a new dialog opens.
    delete m_peakSearchDialog;

    m_peakSearchDialog = new MultiSeriesPeakSearchDialog(m_nameY, this);
    connect(m_peakSearchDialog, &MultiSeriesPeakSearchDialog::searchInfoSended, this,
            &Hist1DWidget::searchPeak);
    connect(m_peakSearchDialog, &MultiSeriesPeakSearchDialog::selectedPeakChanged, this,
            &Hist1DWidget::peakSelected);
    connect(m_peakSearchDialog, &MultiSeriesPeakSearchDialog::displayPointsToggled, this,
            &Hist1DWidget::displayPeakPoints);
    connect(m_peakSearchDialog, &QDialog::accepted, this, &Hist1DWidget::clearPeaks);

    for (int i = 0; i < m_series.size(); ++i) {
        const QList<double> &values = m_series[i].values;
        double lowest = 0;
        double highest = 0;
        bool found = false;
        // Non-finite values are skipped, and a series with no finite value reports 0 to 0: values
        // {NaN, 3, 7} give 3 to 7 over 3 bins.
        for (double v : values) {
            if (!std::isfinite(v))
                continue;
            if (!found || v < lowest)
                lowest = v;
            if (!found || v > highest)
                highest = v;
            found = true;
        }
        m_peakSearchDialog->setSeriesRange(i, lowest, highest, static_cast<int>(values.size()));
    }
    showWindow(m_peakSearchDialog, false);
}

void Hist1DWidget::searchPeak(int ch, double threshold, int width)
{
    if (ch < 0 || ch >= m_series.size())
        return;
    const QList<double> values = m_series[ch].values;
    const int n = static_cast<int>(values.size());
    PeakSearch search(values, 0, n, threshold, width, true);
    m_peaks = search.exec();

    // The fit's x is the bin index; on a fixed X axis it becomes axis units.
    // The centre stays at the bin's lower edge, the drawing adds the half bin.
    if (m_manualX && n > 0) {
        // With a reset range of 0 to 10 over 20 bins the step is 0.5, so a centre at bin 4 becomes
        // 2.0 and a sigma of 2 bins becomes 1.0.
        const double step = (m_initMaxX - m_initMinX) / n;
        for (PeakSearch::Gaussian &g : m_peaks) {
            g.sigma *= step;
            g.center = g.center * step + m_initMinX;
        }
    }
    // A new search clears the old selection, since its index referred to the previous peak list.
    m_selectedPeak = -1;
    m_peakThreshold = threshold;
    refreshPixmap();
    if (m_peakSearchDialog)
        m_peakSearchDialog->setPeaks(m_peaks);
}

void Hist1DWidget::peakSelected(int index)
{
    // Selecting the peak that is already selected causes no redraw.
    if (index == m_selectedPeak)
        return;
    m_selectedPeak = index;
    refreshPixmap();
}

void Hist1DWidget::displayPeakPoints(bool enabled)
{
    m_displayPoints = enabled;
    refreshPixmap();
}

void Hist1DWidget::clearPeaks()
{
    m_peaks.clear();
    refreshPixmap();
    if (m_peakSearchDialog) {
        // Deleted later, because this runs from the dialog's own accepted signal.
        m_peakSearchDialog->deleteLater();
        m_peakSearchDialog = nullptr;
    }
}
