// The log book's replay of raw files and its analysis set-up.

#include "logbookform.h"
#include "ui_logbookform.h"

#include "analysisdialog.h"
#include "analyzer.h"
#include "deviceparams.h"
#include "eventlistdialog.h"
#include "executionstatus.h"
#include "graphstatus.h"
#include "loadinghandler.h"
#include "params.h"
#include "sharedobjects.h"

#include <QDir>
#include <QMessageBox>

namespace {

const QString samplingRateKey = QStringLiteral("Sampling Rate");
const QString warningTitle = QStringLiteral("warning");
const QString noCalibrationText
    = QStringLiteral("Calibration file is not specified. Edit analysis parameter.");
const QString badCalibrationText
    = QStringLiteral("Cannot load the calibration file \"%1\". Edit analysis parameter.");
const QString allocationText = QStringLiteral("Failed to allocate memory.");
const int replayWorkerCount = 4;

bool isRunning()
{
    return SharedObjects::executionStatus && SharedObjects::executionStatus->isRunning();
}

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
    if (SharedObjects::executionStatus)
        connect(SharedObjects::executionStatus, &ExecutionStatus::updated, this,
                &LogBookForm::updateLoadingWidgets);
    if (SharedObjects::graphStatus) {
        connect(SharedObjects::graphStatus, &GraphStatus::updated, this, &LogBookForm::updateLoadingWidgets);
        connect(SharedObjects::graphStatus, &GraphStatus::updated, this, &LogBookForm::updateSetSaveButtons);
    }
    if (analyzer) {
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

void LogBookForm::stopReplay()
{
    // The handler is a child of the form: a thread still running when the
    // form's children go would be destroyed under its own feet.
    if (loadingHandler) {
        loadingHandler->disconnect(this);
        loadingHandler->cancel();
        delete loadingHandler;
        loadingHandler = nullptr;
    }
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
    analyzer->setSamplingInterval(samplingInterval());
    analyzer->setAnalysisParams(*params->verPeakBinParams);
    if (histograms || waveforms) {
        if (!analyzer->prepare(histograms, waveforms)) {
            noDataAfterFailedSetUp(histograms);
            updateLoadingWidgets();
            QMessageBox::warning(this, warningTitle, allocationText);
            return false;
        }
    }
    const QString path = params->verCalibrationParams->calibrationFile;
    analyzer->setCalibrationParams(path);
    if (analyzer->loadCalibration())
        return true;
    // The histograms were made anew and stay empty: nothing is left to show
    // or save of what the graph status named before.
    noDataAfterFailedSetUp(histograms);
    QMessageBox::warning(this, warningTitle,
                         path.isEmpty() ? noCalibrationText : badCalibrationText.arg(path));
    updateLoadingWidgets();
    return false;
}

void LogBookForm::noDataAfterFailedSetUp(bool histogramsRemade)
{
    if (histogramsRemade && graphStatus() != graphStatusTexts::noData)
        setGraphStatus(graphStatusTexts::noData);
}

QStringList LogBookForm::selectedRawFiles() const
{
    // The run of each selected row, top to bottom, names its own raw files;
    // anything else in its folder is left alone.
    QStringList files;
    const QTableWidget *table = ui->tableWidget_runList;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *dateItem = table->item(row, 0);
        const QTableWidgetItem *numberItem = table->item(row, 1);
        if (!dateItem || !numberItem || !dateItem->isSelected())
            continue;
        bool ok = false;
        const int number = numberItem->text().toInt(&ok, 10);
        const RunInfo run(ok ? number : 0, QDate::fromString(dateItem->text(), QStringLiteral("yyyyMMdd")));
        for (int index : run.rawFileIndices())
            files << run.rawFilePath(index);
    }
    return files;
}

void LogBookForm::on_pushButton_load_clicked()
{
    ui->pushButton_load->setEnabled(false);
    ui->pushButton_cancelLoading->setEnabled(false);
    ui->progressBar->setValue(0);
    if (!prepareAnalyzer(true, false))
        return;
    const QStringList files = selectedRawFiles();
    if (loadingHandler) {
        loadingHandler->cancel();
        loadingHandler->deleteLater();
    }
    loadingHandler = new LoadingHandler(analyzer, files, replayWorkerCount, this);
    analysisDialog->disableButtons();
    // The end of a replay cancelled before this one started may still be
    // on its way: only the current replay's end, or a cancelled one's while
    // none runs, ends the replay.
    LoadingHandler *handler = loadingHandler;
    connect(handler, &QThread::finished, this, [this, handler] {
        if (!loadingHandler || loadingHandler == handler)
            onFinishedLoading();
    });
    connect(loadingHandler, &LoadingHandler::progressUpdated, ui->progressBar, &QProgressBar::setValue);
    connect(ui->pushButton_cancelLoading, &QPushButton::clicked, loadingHandler, &LoadingHandler::cancel);
    loadingHandler->start();
    updateLoadingWidgets();
    updateSetSaveButtons();
}

void LogBookForm::on_pushButton_cancelLoading_clicked()
{
    ui->pushButton_load->setEnabled(true);
    ui->pushButton_cancelLoading->setEnabled(false);
    if (loadingHandler) {
        loadingHandler->cancel();
        loadingHandler->deleteLater();
        loadingHandler = nullptr;
    }
    updateLoadingWidgets();
}

void LogBookForm::onFinishedLoading()
{
    if (loadingHandler) {
        loadingHandler->deleteLater();
        loadingHandler = nullptr;
    }
    analysisDialog->enableButtons();
    setGraphStatus(graphStatusTexts::rawDataFile);
    updateLoadingWidgets();
    updateSetSaveButtons();
}

void LogBookForm::updateLoadingWidgets()
{
    const bool idle = !isRunning();
    const bool replaying = loadingHandler != nullptr;
    const bool setWork = loadingHistograms || savingHistograms;
    const bool rawFiles = !selectedRawFiles().isEmpty();
    const bool setSelected = !ui->tableWidget_histList->selectedItems().isEmpty();
    ui->pushButton_load->setEnabled(idle && !replaying && !setWork && rawFiles);
    ui->pushButton_cancelLoading->setEnabled(replaying);
    ui->pushButton_loadHist->setEnabled(idle && !replaying && !setWork && setSelected);
    ui->pushButton_loadAnalysis->setEnabled(!ui->tableWidget_runList->selectedItems().isEmpty()
                                            && !replaying);
    ui->pushButton_eventList->setEnabled(idle && !replaying && !setWork && rawFiles);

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
    const bool busy = loadingHandler != nullptr || loadingHistograms;
    const bool replayed = graphStatus() == graphStatusTexts::rawDataFile;
    ui->pushButton_saveHist->setEnabled(replayed && !busy && !savingHistograms);
    ui->pushButton_cancelHist->setEnabled(replayed && !busy && savingHistograms);
    enableGraphWindowButtons();
}
