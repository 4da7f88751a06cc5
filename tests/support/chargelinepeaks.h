#ifndef CHARGELINEPEAKS_H
#define CHARGELINEPEAKS_H

// Header only: it needs the program's classes, which the fixture library
// does not link; only tests that link the program include it.

#include "chargelineevents.h"
#include "hist1dwidget.h"
#include "multiseriespeaksearchdialog.h"
#include "peakbinparams.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QList>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QTest>

#include <cmath>

namespace chargelinepeaks {

// The analysis parameters the README gives for the emulator: a 5 mV
// threshold on every rising channel, charges 0 to 30 pC in bins of 0.5 pC,
// voltages 0 to 250 mV in bins of 2 mV, times 0 to 100 sampling intervals.
inline PeakBinParams analysisParams()
{
    PeakBinParams params;
    params.chargeMin = 0.0;
    params.chargeMax = 30e-12;
    params.chargeWidth = 0.5e-12;
    params.voltageMin = 0.0;
    params.voltageMax = 0.25;
    params.voltageWidth = 0.002;
    params.timeMin = 0;
    params.timeMax = 100;
    params.timeWidth = 1;
    for (double &threshold : params.threshold)
        threshold = 0.005;
    return params;
}

// A row of the peak-search table, as the user reads it.
struct Peak
{
    double position; // the fit's centre, counted from its bin's lower edge
    double amplitude; // counts per bin
    double fwhm;
};

// The peak search of a 1-D window as a user runs it: the graph's "Peak
// Search" entry, then series, threshold and minimum width in the dialog and
// "Search". The rows of its table; none when something was missing.
inline QList<Peak> search(Hist1DWidget *graph, int series, double threshold, int minWidth)
{
    QList<Peak> peaks;
    QAction *entry = nullptr;
    for (QAction *action : graph->actions()) {
        if (action->text() == QLatin1String("Peak Search"))
            entry = action;
    }
    if (!entry)
        return peaks;
    entry->trigger();
    auto *dialog = graph->findChild<MultiSeriesPeakSearchDialog *>();
    if (!dialog)
        return peaks;
    dialog->findChild<QComboBox *>(QStringLiteral("comboBox_series"))->setCurrentIndex(series);
    dialog->findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBox_threshold"))->setValue(threshold);
    dialog->findChild<QSpinBox *>(QStringLiteral("spinBox_width"))->setValue(minWidth);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButton_search")), Qt::LeftButton);
    const QTableWidget *table = dialog->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    for (int r = 0; r < table->rowCount(); ++r) {
        peaks.append({ table->item(r, 0)->text().toDouble(), table->item(r, 1)->text().toDouble(),
                       table->item(r, 2)->text().toDouble() });
    }
    return peaks;
}

// Pulses in the window's series within three of the line's sigmas of
// `middle`, less the background that the bins from three to six sigmas on
// either side give. Bin k of the series starts at k * binPc.
inline double lineCounts(const QList<double> &values, double middle, const ChargeLineEvents::Line &line,
                         double binPc)
{
    double inside = 0.0;
    double beside = 0.0;
    int insideBins = 0;
    int besideBins = 0;
    for (int k = 0; k < values.size(); ++k) {
        const double distance = std::abs((k + 0.5) * binPc - middle) / line.sigmaPc;
        if (distance < 3.0) {
            inside += values.at(k);
            ++insideBins;
        } else if (distance < 6.0) {
            beside += values.at(k);
            ++besideBins;
        }
    }
    return besideBins > 0 ? inside - beside * insideBins / besideBins : inside;
}

// The charge window of a run against the spectrum, binned as
// analysisParams() bins, with `pulses` pulses of channel 0 in range: its
// peak search (threshold half the higher line's expected height, above the
// background and well below both lines; minimum width 3) must find both
// lines within a bin of their charges (the middle of the bin, where the
// graph draws the peak), and around the positions found the window's
// series must hold their pulses in the spectrum's ratio, within `tolerance`
// of it. Empty when all holds, else what is wrong. (The counts are taken
// from the series: the fit's width has a lower limit of a quarter of the
// region it fits, which reaches into a line's tails, so the table's FWHM
// is no measure of them.)
inline QString checkChargeWindow(Hist1DWidget *graph, qint64 pulses, double tolerance)
{
    const double binPc = analysisParams().chargeWidth * 1e12;
    const ChargeLineEvents::Line lines[] = { ChargeLineEvents::lowLine, ChargeLineEvents::highLine };
    const double highHeight
        = lines[1].fraction * double(pulses) * binPc / (lines[1].sigmaPc * std::sqrt(2.0 * M_PI));
    const QList<Peak> peaks = search(graph, 0, highHeight / 2, 3);
    QList<double> series;
    if (!graph->getData(0, series))
        return QStringLiteral("no series for channel 0");
    double counts[2] = { 0.0, 0.0 };
    bool found[2] = { false, false };
    QStringList rows;
    for (const Peak &peak : peaks) {
        const double middle = peak.position + binPc / 2;
        rows << QStringLiteral("%1 pC, %2, FWHM %3").arg(peak.position).arg(peak.amplitude).arg(peak.fwhm);
        for (int l = 0; l < 2; ++l) {
            if (!found[l] && std::abs(middle - lines[l].chargePc) < binPc) {
                found[l] = true;
                counts[l] = lineCounts(series, middle, lines[l], binPc);
            }
        }
    }
    const QString table = QStringLiteral("; peaks: ") + rows.join(QStringLiteral("; "));
    if (!found[0] || !found[1])
        return QStringLiteral("a line is missing") + table;
    const double expected = lines[0].fraction / lines[1].fraction;
    const double ratio = counts[0] / counts[1];
    if (!(std::abs(ratio / expected - 1.0) <= tolerance))
        return QStringLiteral("counts %1 : %2, expected %3 : 1").arg(counts[0]).arg(counts[1]).arg(expected)
            + table;
    return QString();
}

} // namespace chargelinepeaks

#endif // CHARGELINEPEAKS_H
