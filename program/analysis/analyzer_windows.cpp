/*
 * Opens and feeds the graph windows. Each factory refuses once maxGraphWindows are open or when
 * the kind or channel does not exist. It counts the window until the window is destroyed, and
 * connects the window's update requests to the matching update slot. The 1-D path copies histogram
 * data under histogramMutex and hands it to the window after releasing the lock. The 2-D path
 * passes the histogram to the window while still holding the lock.
 */
#include "analyzer.h"

#include "hist2ddialog.h"
#include "histogram1d.h"
#include "histogram2d.h"
#include "tarvel1ddialog.h"

#include <QMessageBox>
#include <QMutexLocker>

namespace {

// Title, axis names, units and unit prefixes of one 2-D kind. The array below is indexed by
// Hist2DType in the order QV, VT, TQ.
struct Hist2DLabels
{
    const char *title;
    const char *xName;
    const char *xUnit;
    int xPrefix;
    const char *yName;
    const char *yUnit;
    int yPrefix;
};

// By Hist2DType.
const Hist2DLabels hist2DLabels[] = {
    { "Voltage against Charge", "Charge", "C", UnitCoe::Pico, "Voltage", "V", UnitCoe::Milli },
    { "Time against Voltage", "Voltage", "V", UnitCoe::Milli, "Time", "s", UnitCoe::Nano },
    { "Charge against Time", "Time", "s", UnitCoe::Nano, "Charge", "C", UnitCoe::Pico },
};

} // namespace

void Analyzer::countGraphDialog(QWidget *window)
{
    // Counted off on destruction rather than on finished(): a window that
    // goes with its parent never finishes, and would hold its place forever.
    connect(window, &QObject::destroyed, this, &Analyzer::onGraphDialogFinished);
    // Closing deletes the window, and the deletion emits destroyed, which counts the window off.
    window->setAttribute(Qt::WA_DeleteOnClose);
}

void Analyzer::showGraphLimitWarning(QWidget *parent)
{
    QMessageBox::warning(parent, QStringLiteral("warning"), graphWindowMessages::tooManyGraphs);
}

void Analyzer::onGraphDialogFinished()
{
    // Never lets the count drop below zero.
    if (graphDialogCount > 0)
        --graphDialogCount;
}

Tarvel1DDialog *Analyzer::create1DDialog(int axisType, QWidget *parent)
{
    // The limit is checked before the kind, and both cases give nullptr. The caller cannot tell
    // them apart by the result.
    if (graphDialogCount >= maxGraphWindows)
        return nullptr;
    if (axisType < AxisType::Pulse || axisType > AxisType::Charge)
        return nullptr;
    auto *dialog = new Tarvel1DDialog(axisType, parent);
    countGraphDialog(dialog);
    ++graphDialogCount;
    // Connected before the window is shown: its show event asks for data.
    connect(dialog, &Tarvel1DDialog::graphUpdatingRequired, this, &Analyzer::update1DDialog);
    showWindow(dialog, false);
    return dialog;
}

void Analyzer::update1DDialog(Tarvel1DDialog *dialog, int axisType)
{
    if (!dialog || axisType < AxisType::Pulse || axisType > AxisType::Charge)
        return;
    // The waveform graphs are refreshed before histogramMutex is taken, because that refresh reads
    // lastRaw under rawMutex and the two locks are never held together.
    if (axisType == AxisType::Pulse)
        updateWaveformGraphs();

    QList<QList<double>> values(channelCount);
    QList<double> under(channelCount, 0.0);
    QList<double> over(channelCount, 0.0);
    double min = 0, max = 0, width = 0;
    {
        QMutexLocker lock(&histogramMutex);
        const QList<Histogram1D *> *source = nullptr;
        if (axisType == AxisType::Pulse)
            source = &waveformGraphs;
        else if (histograms1D.size() == 3)
            source = &std::as_const(histograms1D)[axisType];
        // Nothing to show before the first prepare or after a failed one.
        if (!source || source->size() != channelCount)
            return;
        for (int ch = 0; ch < channelCount; ++ch) {
            const Histogram1D *h = source->at(ch);
            QList<double> &v = values[ch];
            v.resize(h->count());
            for (int i = 0; i < h->count(); ++i)
                v[i] = h->value(i);
            // Waveforms have no out-of-range counts, so they stay 0.
            if (axisType != AxisType::Pulse) {
                under[ch] = h->underflow;
                over[ch] = h->overflow;
            }
        }
        // The window gets a single binning, taken from channel 0's histogram.
        const Histogram1D *first = source->at(0);
        min = first->min();
        max = first->max();
        width = first->width();
    }
    for (int ch = 0; ch < channelCount; ++ch) {
        dialog->setSeriesData(ch, std::move(values[ch]));
        dialog->setOutOfRange(ch, under[ch], over[ch]);
    }
    dialog->setBinning(min, max, width);
    dialog->updateSeriesData();
}

Hist2DDialog *Analyzer::createHist2DDialog(int kind, int ch, QWidget *parent)
{
    if (graphDialogCount >= maxGraphWindows)
        return nullptr;
    if (kind < Hist2DType::QV || kind > Hist2DType::TQ || ch < 0 || ch >= channelCount)
        return nullptr;
    auto *dialog = new Hist2DDialog(ch, parent);
    countGraphDialog(dialog);
    ++graphDialogCount;

    const Hist2DLabels &l = hist2DLabels[kind];
    dialog->setTitle(QString::fromLatin1(l.title));
    dialog->setXName(QString::fromLatin1(l.xName));
    dialog->setXUnit(QString::fromLatin1(l.xUnit));
    dialog->setXUnitPrefix(l.xPrefix);
    dialog->setYName(QString::fromLatin1(l.yName));
    dialog->setYUnit(QString::fromLatin1(l.yUnit));
    dialog->setYUnitPrefix(l.yPrefix);

    // updatingRequired carries only the window and the channel, so each kind is connected to its
    // own slot, and that slot supplies the kind.
    if (kind == Hist2DType::QV)
        connect(dialog, &Hist2DDialog::updatingRequired, this, &Analyzer::updateQVDialog);
    else if (kind == Hist2DType::VT)
        connect(dialog, &Hist2DDialog::updatingRequired, this, &Analyzer::updateVTDialog);
    else
        connect(dialog, &Hist2DDialog::updatingRequired, this, &Analyzer::updateTQDialog);

    // The 2-D window gets its data here, before its ranges are reset and before it is shown. The
    // 1-D window instead asks for its data from its show event.
    fillHist2DDialog(dialog, kind, ch);
    dialog->resetRanges();
    showWindow(dialog, false);
    return dialog;
}

void Analyzer::fillHist2DDialog(Hist2DDialog *dialog, int kind, int ch)
{
    if (!dialog || ch < 0 || ch >= channelCount)
        return;
    {
        QMutexLocker lock(&histogramMutex);
        // Before the first prepare, or after a failed one, there is nothing
        // to show yet.
        if (histograms2D.size() != 3)
            return;
        // Handed over while the lock is held, because analysis threads may be filling the same
        // histogram. Only the redraw happens after the lock is released.
        dialog->setHistogram(*std::as_const(histograms2D)[kind][ch]);
    }
    dialog->updateWidgetData();
}

void Analyzer::updateQVDialog(Hist2DDialog *dialog, int ch)
{
    fillHist2DDialog(dialog, Hist2DType::QV, ch);
}

void Analyzer::updateVTDialog(Hist2DDialog *dialog, int ch)
{
    fillHist2DDialog(dialog, Hist2DType::VT, ch);
}

void Analyzer::updateTQDialog(Hist2DDialog *dialog, int ch)
{
    fillHist2DDialog(dialog, Hist2DType::TQ, ch);
}
