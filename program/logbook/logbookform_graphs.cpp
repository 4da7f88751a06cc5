// The log book's graph buttons, the reuse of stored parameters and the
// event list button.

#include "logbookform.h"
#include "ui_logbookform.h"

#include "analyzer.h"
#include "deviceclient.h"
#include "deviceparams.h"
#include "eventlistdialog.h"
#include "graphstatus.h"
#include "hist2ddialog.h"
#include "histogramsets.h"
#include "histogramsinfo.h"
#include "logbookreplay.h"
#include "params.h"
#include "sharedobjects.h"
#include "tarvel1ddialog.h"

#include <QFileInfo>
#include <QMessageBox>

namespace {

// Opens a modal warning box with the given title; every box in this file uses it, titled "warning"
// except for the failed histogram-parameter load, which is titled "information".
void showTitledWarningBox(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::warning(parent, title, text);
}

// Shown in the status bar after each successful load of run, analysis or histogram-set parameters.
const QString loadedText = QStringLiteral("Successfully loaded.");
// A new event list replaces one whose search was still running, hidden.
const QString eventSearchStoppedText
    = QStringLiteral("The event search of the previous event list was stopped.");

} // namespace

// Each button pair has one button on the run page and one on the histogram page, and both open the
// same kind of window on the analyser's current histograms. Which page's buttons can be pressed is
// set by enableGraphWindowButtons, so one slot serves both pages. When a graph status object
// exists, its every change refreshes the buttons.
void LogBookForm::connectGraphButtons()
{
    for (QPushButton *b : { ui->pushButton_runCharge, ui->pushButton_histCharge })
        connect(b, &QPushButton::clicked, this, &LogBookForm::showChargeHist);
    for (QPushButton *b : { ui->pushButton_runVoltage, ui->pushButton_histVoltage })
        connect(b, &QPushButton::clicked, this, &LogBookForm::showVoltageHist);
    for (QPushButton *b : { ui->pushButton_runTime, ui->pushButton_histTime })
        connect(b, &QPushButton::clicked, this, &LogBookForm::showTimeHist);
    if (SharedObjects::graphStatus)
        connect(SharedObjects::graphStatus, &GraphStatus::updated, this, &LogBookForm::updateGraphButtons);
}

void LogBookForm::showChargeHist()
{
    // The window is created as a child of the form; show1DGraph handles the case where the
    // analyser gives back none.
    show1DGraph(analyzer->create1DDialog(AxisType::Charge, this));
}

void LogBookForm::showVoltageHist()
{
    show1DGraph(analyzer->create1DDialog(AxisType::Voltage, this));
}

void LogBookForm::showTimeHist()
{
    show1DGraph(analyzer->create1DDialog(AxisType::Time, this));
}

// The window keeps what the histograms held when it opened.
void LogBookForm::show1DGraph(Tarvel1DDialog *window)
{
    // A null window means the analyser made none. Its graph-limit warning is shown and nothing
    // else happens.
    if (!window) {
        Analyzer::showGraphLimitWarning(this);
        return;
    }
    // Scaling is switched off along with updating, so the axes also stay as they were first set.
    window->enableAutoUpdating(false);
    window->enableAutoScaling(false);
}

void LogBookForm::show2DGraph(Hist2DDialog *window)
{
    if (!window) {
        Analyzer::showGraphLimitWarning(this);
        return;
    }
    // A 2D window has only its updating turned off here.
    window->enableAutoUpdating(false);
}

void LogBookForm::on_pushButton_rawQV_clicked()
{
    // The raw page's spin box chooses the index passed for the 2D histogram, and the histogram
    // page has its own spin box, so each page keeps its own choice.
    show2DGraph(analyzer->createHist2DDialog(Hist2DType::QV, ui->spinBox_raw2d->value(), this));
}

void LogBookForm::on_pushButton_rawVT_clicked()
{
    show2DGraph(analyzer->createHist2DDialog(Hist2DType::VT, ui->spinBox_raw2d->value(), this));
}

void LogBookForm::on_pushButton_rawTQ_clicked()
{
    show2DGraph(analyzer->createHist2DDialog(Hist2DType::TQ, ui->spinBox_raw2d->value(), this));
}

void LogBookForm::on_pushButton_histQV_clicked()
{
    show2DGraph(analyzer->createHist2DDialog(Hist2DType::QV, ui->spinBox_hist2d->value(), this));
}

void LogBookForm::on_pushButton_histVT_clicked()
{
    show2DGraph(analyzer->createHist2DDialog(Hist2DType::VT, ui->spinBox_hist2d->value(), this));
}

void LogBookForm::on_pushButton_histTQ_clicked()
{
    show2DGraph(analyzer->createHist2DDialog(Hist2DType::TQ, ui->spinBox_hist2d->value(), this));
}

void LogBookForm::updateGraphButtons()
{
    // Reached when the graph status changes, through connectGraphButtons; updateSetSaveButtons
    // refreshes the graph-window buttons as well.
    updateSetSaveButtons();
}

void LogBookForm::enableGraphWindowButtons()
{
    // While a replay runs or a set loads, neither page is enabled. For example, after a replay
    // ends the status is the raw-data text and busy is false, so only the run page is enabled;
    // loading a set then disables both pages until it finishes.
    const bool busy = replay->active() || histogramSets->loadingHistograms;
    const QString status = SharedObjects::graphStatus ? SharedObjects::graphStatus->status() : QString();
    const bool replayed = status == graphStatusTexts::rawDataFile && !busy;
    const bool loaded = status == graphStatusTexts::histogramFile && !busy;

    for (QWidget *w : std::initializer_list<QWidget *> {
             ui->pushButton_runCharge, ui->pushButton_runVoltage, ui->pushButton_runTime, ui->spinBox_raw2d,
             ui->pushButton_rawQV, ui->pushButton_rawVT, ui->pushButton_rawTQ })
        w->setEnabled(replayed);
    for (QWidget *w : std::initializer_list<QWidget *> {
             ui->pushButton_histCharge, ui->pushButton_histVoltage, ui->pushButton_histTime,
             ui->spinBox_hist2d, ui->pushButton_histQV, ui->pushButton_histVT, ui->pushButton_histTQ })
        w->setEnabled(loaded);
}

void LogBookForm::on_pushButton_loadRunParameter_clicked()
{
    // The three boxes choose which parts of the stored parameters are read. Target also triggers a
    // reconnect, and device sends the values to the digitizer.
    const bool target = ui->checkBox_target->isChecked();
    const bool behaviour = ui->checkBox_behavior->isChecked();
    const bool device = ui->checkBox_device->isChecked();
    if (selectedRuns->isEmpty()) {
        showTitledWarningBox(this, QStringLiteral("warning"), QStringLiteral("No run is selected."));
        return;
    }
    // The last selected run supplies these parameters, while the analysis button reads the first
    // selected run.
    const QString path = selectedRuns->last()->parameterPath();
    // These three device values are kept so they can be put back if sending fails; other loaded
    // values stay as they were read.
    DeviceParams *current = params->deviceParams;
    const int oldSource = current->triggerSource;
    const double oldDelay = current->triggerDelay;
    const int oldRate = current->samplingRateIndex;
    if (!QFileInfo::exists(path)) {
        showTitledWarningBox(this, QStringLiteral("warning"),
                             QStringLiteral("The parameter file does not exist."));
        return;
    }
    // The reader refuses device values the digitizer does not have (a
    // source other than 0 or 1, a delay outside its register, a rate index
    // outside 0-3), so nothing unchecked is ever written to the device.
    if (!params->loadRunParams(path, target, behaviour, device)) {
        showTitledWarningBox(this, QStringLiteral("warning"),
                             QStringLiteral("The parameter is not supported in the current version."));
        return;
    }
    DeviceClient *client = SharedObjects::deviceClient;
    // Reconnects only when target parameters were loaded and a device client exists.
    if (target && client)
        client->connectToDevice();
    // With the device box ticked, a missing client or a failed write restores the three device
    // values held before the load. The target and behaviour parts already loaded are kept.
    if (device && (!client || !client->writeDeviceParams(*current))) {
        current->triggerSource = oldSource;
        current->triggerDelay = oldDelay;
        current->samplingRateIndex = oldRate;
        showTitledWarningBox(
            this, QStringLiteral("warning"),
            QStringLiteral("Sending \"Device Parameter\" failed. \"Device Parameter\" is not applied."));
        return;
    }
    SharedObjects::setStatusBarText(loadedText);
}

void LogBookForm::on_pushButton_loadAnalysis_clicked()
{
    // With no run selected this returns silently, whereas the run-parameter button warns.
    if (selectedRuns->isEmpty())
        return;
    // Read as the dialog shows them: a run made with the defaults stored a
    // "Max. Time (ns)" of 1000, which the dialog shows as 994.
    if (params->loadAnalysisParams(true, selectedRuns->first()->analysisParameterPath(), true, true, true))
        SharedObjects::setStatusBarText(loadedText);
    else
        showTitledWarningBox(this, QStringLiteral("warning"),
                             QStringLiteral("Failed to load analysis parameter of the run."));
}

void LogBookForm::on_pushButton_loadHistParam_clicked()
{
    // The histogram parameters come from the chosen set's own parameter file, not from a run.
    const HistogramsInfo *histogramsInfo = histogramSets->chosen();
    if (!histogramsInfo) {
        showTitledWarningBox(this, QStringLiteral("warning"),
                             QStringLiteral("No histograms information is loaded."));
        return;
    }
    const bool binning = ui->checkBox_binning->isChecked();
    const bool calibration = ui->checkBox_calibration->isChecked();
    if (!binning && !calibration) {
        showTitledWarningBox(this, QStringLiteral("warning"), QStringLiteral("No item is chosen."));
        return;
    }
    // The radio button chooses the first argument, which the run's analysis load always passes as
    // true.
    if (params->loadAnalysisParams(ui->radioButton_loadForVer->isChecked(), histogramsInfo->parametersPath(),
                                   binning, calibration, true))
        SharedObjects::setStatusBarText(loadedText);
    else
        showTitledWarningBox(this, QStringLiteral("information"),
                             QStringLiteral("Loading parameter failed."));
}

void LogBookForm::on_pushButton_eventList_clicked()
{
    // The old list goes first, and its search or export with it: the set-up
    // below changes the analyser those threads are still using. An export
    // hidden with its list would otherwise lose its files unannounced.
    cancelExportTelling(QStringLiteral("Showing a new event list"));
    // This is read before the old list is deleted, so the status bar can say that its search was
    // stopped.
    const bool searching = analyzer && analyzer->user() == Analyzer::User::eventSearch;
    // The pointer is cleared at once, so when the set-up below fails, no deleted list is left
    // behind.
    delete eventListDialog;
    eventListDialog = nullptr;
    if (searching)
        SharedObjects::setStatusBarText(eventSearchStoppedText);
    // Held while the analyser is set up: its warnings open boxes, and no
    // replay or run may begin inside them.
    if (!claimAnalyzer(Analyzer::User::eventSearch))
        return;
    // Only waveforms are prepared. Histograms are not remade, so a failed set-up leaves the graph
    // status as it was.
    const bool ready = prepareAnalyzer(false, true);
    // The claim is given up right after set-up, whatever its result; the new list then works on
    // its own.
    analyzer->release(Analyzer::User::eventSearch);
    if (!ready)
        return;
    // The list receives each selected run with its own raw files, in table order from the top.
    eventListDialog = new EventListDialog(selectedRunFiles(), this);
    showWindow(eventListDialog, true);
}
