// The log book's replay of raw files and its analysis set-up.

#include "logbookform.h"
#include "ui_logbookform.h"

#include "analysisdialog.h"
#include "analyzer.h"
#include "deviceparams.h"
#include "eventlistdialog.h"
#include "executionstatus.h"
#include "graphstatus.h"
#include "histogramsets.h"
#include "logbookreplay.h"
#include "params.h"
#include "sharedobjects.h"

#include <QDir>
#include <QMessageBox>

namespace {

const QString samplingRateKey = QStringLiteral("Sampling Rate");
const QString warningTitle = QStringLiteral("warning");
const QString allocationText = QStringLiteral("Failed to allocate memory.");

QString graphStatus()
{
    return SharedObjects::graphStatus ? SharedObjects::graphStatus->status() : graphStatusTexts::noData;
}

void setGraphStatus(const QString &status)
{
    if (SharedObjects::graphStatus)
        SharedObjects::graphStatus->setStatus(status);
}

} // namespace

void LogBookForm::setUpReplayAndSets()
{
    connect(replay, &LogBookReplay::progressUpdated, ui->progressBar, &QProgressBar::setValue);
    connect(replay, &LogBookReplay::ended, this, &LogBookForm::onFinishedLoading);
    if (SharedObjects::executionStatus)
        connect(SharedObjects::executionStatus, &ExecutionStatus::updated, this,
                &LogBookForm::updateLoadingWidgets);
    if (SharedObjects::graphStatus) {
        connect(SharedObjects::graphStatus, &GraphStatus::updated, this, &LogBookForm::updateLoadingWidgets);
        connect(SharedObjects::graphStatus, &GraphStatus::updated, this, &LogBookForm::updateSetSaveButtons);
    }
    if (analyzer) {
        // Replay, sets and the event list wait while a measurement, a
        // calibration or a search has the analyser.
        connect(analyzer, &Analyzer::userChanged, this, &LogBookForm::updateLoadingWidgets);
        connect(analyzer, &Analyzer::userChanged, this, &LogBookForm::updateSetSaveButtons);
        connect(analyzer, &Analyzer::loadingHistogramsProgressUpdated, ui->progressBar_loadHist,
                &QProgressBar::setValue);
        connect(analyzer, &Analyzer::loadingHistogramsFinished, this,
                &LogBookForm::onLoadingHistogramsFinished);
    }
    connect(ui->lineEdit_histTitle, &QLineEdit::textChanged, this, &LogBookForm::updateHistEditButton);
    connect(ui->plainTextEdit_histDescription, &QPlainTextEdit::textChanged, this,
            &LogBookForm::updateHistEditButton);
    updateHistList();
    updateHistEditButton();
    updateLoadingWidgets();
    updateSetSaveButtons();
}

void LogBookForm::cancelExportAtQuit()
{
    // The event list goes with the form; an export still running would
    // lose its files unannounced.
    cancelExportTelling(QStringLiteral("Quitting"));
}

void LogBookForm::cancelExportTelling(const QString &cause)
{
    const QString folder = eventListDialog ? eventListDialog->cancelExport() : QString();
    if (folder.isEmpty())
        return;
    QMessageBox::warning(this, warningTitle,
                         QStringLiteral("%1 cancelled the CSV export to %2; its files were removed.")
                             .arg(cause, QDir::toNativeSeparators(folder)));
}

double LogBookForm::samplingInterval() const
{
    int index = 0;
    if (runParameters) {
        bool ok = false;
        index = runParameters->value(samplingRateKey).toString().toInt(&ok, 10);
        if (!ok)
            index = 0;
    }
    // The run's own rate, as the digitizer took it; an index of no rate
    // replays at 1 ns.
    DeviceParams device;
    device.setSamplingRateIndex(index);
    const double seconds = device.samplingInterval();
    return seconds > 0 ? seconds : 1e-9;
}

bool LogBookForm::prepareAnalyzer(bool histograms, bool waveforms)
{
    if (!analyzer)
        return false;
    const QString path = params->verCalibrationParams->calibrationFile;
    const Analyzer::SetUp result
        = analyzer->setUp(samplingInterval(), *params->verPeakBinParams, path, histograms, waveforms);
    if (result == Analyzer::SetUp::ready)
        return true;
    // The histograms were made anew and stay empty (or could not be made):
    // nothing is left to show or save of what the graph status named before.
    noDataAfterFailedSetUp(histograms);
    if (result == Analyzer::SetUp::noMemory) {
        updateLoadingWidgets();
        QMessageBox::warning(this, warningTitle, allocationText);
    } else {
        QMessageBox::warning(this, warningTitle, Analyzer::setUpWarning(result, path));
        updateLoadingWidgets();
    }
    return false;
}

void LogBookForm::noDataAfterFailedSetUp(bool histogramsRemade)
{
    if (histogramsRemade && graphStatus() != graphStatusTexts::noData)
        setGraphStatus(graphStatusTexts::noData);
}

QList<RunFiles> LogBookForm::selectedRunFiles() const
{
    // The run of each selected row, top to bottom, names its own raw files;
    // anything else in its folder is left alone.
    QList<RunFiles> runs;
    const QTableWidget *table = ui->tableWidget_runList;
    for (int row = 0; row < table->rowCount() && row < m_listedRuns.size(); ++row) {
        const QTableWidgetItem *dateItem = table->item(row, 0);
        if (dateItem && dateItem->isSelected())
            runs.append(m_listedRuns.at(row).files());
    }
    return runs;
}

QStringList LogBookForm::selectedRawFiles() const
{
    QStringList files;
    for (const RunFiles &run : selectedRunFiles())
        files += run.rawFiles;
    return files;
}

bool LogBookForm::claimAnalyzer(Analyzer::User user)
{
    if (!analyzer)
        return false;
    if (analyzer->claim(user))
        return true;
    QMessageBox::warning(this, warningTitle, Analyzer::busyText(analyzer->user()));
    return false;
}

void LogBookForm::on_pushButton_load_clicked()
{
    ui->pushButton_load->setEnabled(false);
    ui->pushButton_cancelLoading->setEnabled(false);
    ui->progressBar->setValue(0);
    // The replay has the analyser until it ends: no run may start and no
    // search may read its set-up meanwhile.
    if (!claimAnalyzer(Analyzer::User::replay)) {
        updateLoadingWidgets();
        return;
    }
    if (!prepareAnalyzer(true, false)) {
        analyzer->release(Analyzer::User::replay);
        return;
    }
    replay->start(selectedRunFiles());
    analysisDialog->disableButtons();
    updateLoadingWidgets();
    updateSetSaveButtons();
}

void LogBookForm::on_pushButton_cancelLoading_clicked()
{
    ui->pushButton_load->setEnabled(true);
    ui->pushButton_cancelLoading->setEnabled(false);
    replay->cancel();
    updateLoadingWidgets();
}

void LogBookForm::onFinishedLoading()
{
    replay->release();
    analysisDialog->enableButtons();
    // Named before the analyser is let go, so that the controls that
    // follow its release see the replayed histograms.
    setGraphStatus(graphStatusTexts::rawDataFile);
    analyzer->release(Analyzer::User::replay);
    updateLoadingWidgets();
    updateSetSaveButtons();
}

void LogBookForm::updateLoadingWidgets()
{
    const bool idle = !analyzer || analyzer->isFree();
    const Analyzer::User user = analyzer ? analyzer->user() : Analyzer::User::none;
    // A new event list stops the old one's search, hidden with it.
    const bool ownSearch = user == Analyzer::User::eventSearch;
    const bool replaying = replay->active();
    // A cancelled replay keeps the analyser until its end is handled; a new
    // replay may take over from it.
    const bool replayCancelled = user == Analyzer::User::replay && !replaying;
    const bool setWork = histogramSets->busy();
    const bool rawFiles = !selectedRawFiles().isEmpty();
    const bool setSelected = !ui->tableWidget_histList->selectedItems().isEmpty();
    ui->pushButton_load->setEnabled((idle || replayCancelled) && !replaying && !setWork && rawFiles);
    ui->pushButton_cancelLoading->setEnabled(replaying);
    ui->pushButton_loadHist->setEnabled(idle && !replaying && !setWork && setSelected);
    ui->pushButton_loadAnalysis->setEnabled(!ui->tableWidget_runList->selectedItems().isEmpty()
                                            && !replaying);
    ui->pushButton_eventList->setEnabled((idle || ownSearch) && !replaying && !setWork && rawFiles);

    const QString status = graphStatus();
    if (status != graphStatusTexts::rawDataFile) {
        ui->progressBar->setValue(0);
        ui->progressBar_saveHist->setValue(0);
    }
    if (status != graphStatusTexts::histogramFile)
        ui->progressBar_loadHist->setValue(0);
}

void LogBookForm::updateSetSaveButtons()
{
    const bool busy = replay->active() || histogramSets->loadingHistograms;
    const bool replayed = graphStatus() == graphStatusTexts::rawDataFile;
    const bool saving = histogramSets->savingHistograms;
    const bool free = !analyzer || analyzer->isFree();
    ui->pushButton_saveHist->setEnabled(replayed && !busy && !saving && free);
    ui->pushButton_cancelHist->setEnabled(replayed && !busy && saving);
    enableGraphWindowButtons();
}
