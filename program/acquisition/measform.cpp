#include "measform.h"
#include "ui_measform.h"

#include "analysisdialog.h"
#include "analyzer.h"
#include "calibrationparams.h"
#include "deviceclient.h"
#include "deviceparams.h"
#include "executionstatus.h"
#include "graphstatus.h"
#include "hist2ddialog.h"
#include "measparams.h"
#include "params.h"
#include "peakbinparams.h"
#include "sharedobjects.h"
#include "storageparams.h"
#include "tarvel1ddialog.h"
#include "unitcoe.h"

#include <QMessageBox>
#include <QThread>
#include <QTime>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>

namespace {

constexpr int periodicIntervalMs = 1000;
constexpr int histogramUpdateMs = 1000;
constexpr int pulseUpdateMs = 100;
constexpr int drainPollMs = 100;
// Polls without progress after which the drain gives up: the reader has
// ended, so a count that no longer moves will never catch up.
constexpr int drainStallPolls = 20;

void showWarning(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, QStringLiteral("warning"), text);
}

} // namespace

MeasForm::MeasForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::MeasForm), deviceClient(SharedObjects::deviceClient),
      params(SharedObjects::params), analyzer(SharedObjects::analyzer)
{
    analysisDialog = new AnalysisDialog(params->measPeakBinParams, params->measCalibrationParams,
                                        params->deviceParams->samplingRateIndex, this);
    ui->setupUi(this);

    connect(deviceClient, &DeviceClient::deviceRegisterRead, this, &MeasForm::onSamplingRateUpdated);
    connect(deviceClient, &DeviceClient::started, this, &MeasForm::onStarted);
    connect(SharedObjects::executionStatus, &ExecutionStatus::updated, this,
            &MeasForm::assignExecutionStatus);
    connect(SharedObjects::executionStatus, &ExecutionStatus::updated, this, &MeasForm::updateGraphButton);
    connect(SharedObjects::graphStatus, &GraphStatus::updated, this, &MeasForm::updateGraphButton);
    // Start and Save wait for the analyser while a replay, a search or a
    // calibration has it.
    connect(analyzer, &Analyzer::userChanged, this, &MeasForm::updateMeasurementWidgets);
    connect(&periodicTimer, &QTimer::timeout, this, &MeasForm::runPeriodicTask);
    connect(analysisDialog, &AnalysisDialog::applied, this, &MeasForm::writeMeasAnalysisParameter);
    connect(this, &MeasForm::analysisCompleted, this, &MeasForm::finishMeasurement, Qt::QueuedConnection);
    connect(this, &MeasForm::statusBarText, this, &SharedObjects::setStatusBarText);

    updateMeasurementWidgets();
    updateMeasurementBehaviorWidgets();
    updateGraphButton();
    assignStatusValues();

    RunInfo next;
    if (next.readInformation(settingsFilePath(measFormTexts::runInfoFile), false)) {
        ui->lineEdit_runTitle->setText(next.title());
        ui->plainTextEdit_runDescription->setPlainText(next.description());
        ui->spinBox_runNo->setValue(next.number());
    }
}

MeasForm::~MeasForm()
{
    periodicTimer.stop();
    analyzer->release(Analyzer::User::measurement);
    writeNextRunFile(ui->spinBox_runNo->value(), false);
    delete currentRun;
    delete ui;
}

void MeasForm::writeNextRunFile(int number, bool warn)
{
    RunInfo next;
    next.setNumber(number);
    next.setTitle(ui->lineEdit_runTitle->text());
    next.setDescription(ui->plainTextEdit_runDescription->toPlainText());
    QString error;
    if (!next.writeInformation(settingsFilePath(measFormTexts::runInfoFile), false, &error) && warn)
        showWarning(this, error);
}

// --- controls -----------------------------------------------------------

void MeasForm::updateMeasurementWidgets()
{
    // Everything here follows the run's phase (and who holds the analyser):
    // "Running" spans exactly the phases that acquire, and a calibration
    // holds the analyser.
    const bool acquiring = m_run.acquiring();
    const bool atRest = m_run.phase() == MeasRun::Phase::idle;
    for (QWidget *input :
         { static_cast<QWidget *>(ui->spinBox_runNo), static_cast<QWidget *>(ui->lineEdit_runTitle),
           static_cast<QWidget *>(ui->plainTextEdit_runDescription),
           static_cast<QWidget *>(ui->checkBox_repeat), static_cast<QWidget *>(ui->comboBox_stopTrigger),
           static_cast<QWidget *>(ui->spinBox_pulse), static_cast<QWidget *>(ui->spinBox_referencePulse),
           static_cast<QWidget *>(ui->spinBox_durationHour), static_cast<QWidget *>(ui->timeEdit_durationMin),
           static_cast<QWidget *>(ui->timeEdit_durationSec) })
        input->setEnabled(!acquiring);
    ui->pushButton_start->setEnabled(m_run.mayBegin() && !m_run.saving() && analyzer->isFree());
    ui->pushButton_stop->setEnabled(m_run.mayStop());
    ui->pushButton_saveHist->setEnabled(saveOffered());
    ui->pushButton_cancelHist->setEnabled(atRest && m_run.saving());
    ui->stackedWidget_stop->setCurrentIndex(acquiring ? 0 : 1);
    updateMeasurementBehaviorWidgets();
}

bool MeasForm::saveOffered() const
{
    const bool measurement
        = SharedObjects::graphStatus && SharedObjects::graphStatus->status() == graphStatusTexts::measurement;
    return measurement && m_run.phase() == MeasRun::Phase::idle && !m_run.saving() && !histogramsSaved
        && analyzer->isFree();
}

void MeasForm::updateMeasurementBehaviorWidgets()
{
    const MeasParams *meas = params->measParams;
    ui->checkBox_repeat->setChecked(meas->repeat);
    const int index = MeasParams::stopTriggerIndex(meas->stopTrigger);
    // The box reports a change to "no item" even when it has none already.
    if (ui->comboBox_stopTrigger->currentIndex() != index)
        ui->comboBox_stopTrigger->setCurrentIndex(index);
    if (index >= 0) {
        ui->stackedWidget_behaviorInputLabel->setCurrentIndex(index);
        ui->stackedWidget_behaviorInput->setCurrentIndex(index);
    }
    setDurationWidgets(params->measParams->duration);
    ui->spinBox_pulse->setValue(params->measParams->totalPeaks);
    ui->spinBox_referencePulse->setValue(params->measParams->referencePeaks);
}

void MeasForm::setDurationWidgets(int seconds)
{
    // All three parts first: each box writes the duration back as it changes.
    const int hours = seconds / 3600;
    const int minutes = (seconds - 3600 * hours) / 60;
    const int secs = seconds - 60 * (seconds / 60);
    ui->spinBox_durationHour->setValue(hours);
    ui->timeEdit_durationMin->setTime(QTime(0, minutes, 0));
    ui->timeEdit_durationSec->setTime(QTime(0, 0, secs));
}

void MeasForm::updateDurationWidget()
{
    setDurationWidgets(params->measParams->duration);
}

void MeasForm::onDurationChanged()
{
    int total = ui->spinBox_durationHour->value() * 3600 + ui->timeEdit_durationMin->time().minute() * 60
        + ui->timeEdit_durationSec->time().second();
    if (total < 1) {
        ui->timeEdit_durationSec->setTime(QTime(0, 0, 1));
        total = 1;
    }
    params->measParams->duration = total;
}

void MeasForm::on_checkBox_repeat_toggled(bool checked)
{
    params->measParams->repeat = checked;
}

void MeasForm::on_comboBox_stopTrigger_currentIndexChanged(int index)
{
    params->measParams->stopTrigger = MeasParams::stopTriggerName(index);
    updateMeasurementBehaviorWidgets();
}

void MeasForm::on_spinBox_pulse_valueChanged(int arg1)
{
    params->measParams->totalPeaks = arg1;
}

void MeasForm::on_spinBox_referencePulse_valueChanged(int arg1)
{
    params->measParams->referencePeaks = arg1;
}

void MeasForm::assignExecutionStatus(QString status)
{
    const ExecutionStatus::State state = ExecutionStatus::stateOf(status);
    const bool plain = state == ExecutionStatus::State::idle || state == ExecutionStatus::State::running;
    ui->label_execution->setText(plain ? QString() : status);
    updateMeasurementWidgets();
}

void MeasForm::assignStatusValues()
{
    if (!currentRun)
        return;
    ui->dateTimeEdit_start->setDateTime(currentRun->begin());
    ui->dateTimeEdit_stop->setDateTime(currentRun->end());
    const qint64 s = qMax<qint64>(0, currentRun->begin().secsTo(currentRun->end()));
    ui->lineEdit_duration->setText(QStringLiteral("%1:%2:%3")
                                       .arg(s / 3600)
                                       .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
                                       .arg(s % 60, 2, 10, QLatin1Char('0')));
    ui->progressBar->setValue(currentRun->progress());
    ui->doubleSpinBox_avgRate->setValue(currentRun->eventRate());
    // The box ends at the largest int; a longer run shows that.
    ui->spinBox_eventCount->setValue(
        int(qMin<qint64>(currentRun->eventCount(), std::numeric_limits<int>::max())));
}

// --- graph windows and the analysis-parameter dialog --------------------

void MeasForm::updateGraphButton()
{
    const bool measurement
        = SharedObjects::graphStatus && SharedObjects::graphStatus->status() == graphStatusTexts::measurement;
    for (QWidget *control :
         { static_cast<QWidget *>(ui->pushButton_charge), static_cast<QWidget *>(ui->pushButton_voltage),
           static_cast<QWidget *>(ui->pushButton_time), static_cast<QWidget *>(ui->pushButton_pulse),
           static_cast<QWidget *>(ui->spinBox_2d), static_cast<QWidget *>(ui->pushButton_graphQV),
           static_cast<QWidget *>(ui->pushButton_graphVT), static_cast<QWidget *>(ui->pushButton_graphTQ) })
        control->setEnabled(measurement);
    // One rule for Save, whichever change asks.
    ui->pushButton_saveHist->setEnabled(saveOffered());
}

void MeasForm::showGraphDialog(QDialog *dialog, int intervalMs)
{
    if (auto *window1D = qobject_cast<Hist1DDialog *>(dialog)) {
        window1D->setAutoUpdateInterval(intervalMs);
        window1D->enableAutoUpdating(true);
    } else if (auto *window2D = qobject_cast<Hist2DDialog *>(dialog)) {
        window2D->setAutoUpdateInterval(intervalMs);
        window2D->enableAutoUpdating(true);
    } else {
        Analyzer::showGraphLimitWarning(this);
    }
}

void MeasForm::on_pushButton_pulse_clicked()
{
    showGraphDialog(analyzer->create1DDialog(AxisType::Pulse, this), pulseUpdateMs);
}

void MeasForm::on_pushButton_charge_clicked()
{
    showGraphDialog(analyzer->create1DDialog(AxisType::Charge, this), histogramUpdateMs);
}

void MeasForm::on_pushButton_voltage_clicked()
{
    showGraphDialog(analyzer->create1DDialog(AxisType::Voltage, this), histogramUpdateMs);
}

void MeasForm::on_pushButton_time_clicked()
{
    showGraphDialog(analyzer->create1DDialog(AxisType::Time, this), histogramUpdateMs);
}

void MeasForm::on_pushButton_graphQV_clicked()
{
    showGraphDialog(analyzer->createHist2DDialog(Hist2DType::QV, ui->spinBox_2d->value(), this),
                    histogramUpdateMs);
}

void MeasForm::on_pushButton_graphVT_clicked()
{
    showGraphDialog(analyzer->createHist2DDialog(Hist2DType::VT, ui->spinBox_2d->value(), this),
                    histogramUpdateMs);
}

void MeasForm::on_pushButton_graphTQ_clicked()
{
    showGraphDialog(analyzer->createHist2DDialog(Hist2DType::TQ, ui->spinBox_2d->value(), this),
                    histogramUpdateMs);
}

void MeasForm::on_pushButton_analysis_clicked()
{
    showWindow(analysisDialog, true);
}

void MeasForm::onSamplingRateUpdated()
{
    analysisDialog->updateSamplingRate(deviceClient->deviceParams()->samplingRateIndex);
}

void MeasForm::writeMeasAnalysisParameter()
{
    params->saveAnalysisParams(false, QString());
}

// --- the run ------------------------------------------------------------

void MeasForm::abandonStart(bool histogramsRemade)
{
    m_run.abandon();
    // The set-up has emptied the histograms: they no longer hold what the
    // graph status named (the last run, a replay), and must not be shown or
    // saved as that. Named before the analyser is let go, so that the
    // controls that follow its release see it.
    if (histogramsRemade && SharedObjects::graphStatus)
        SharedObjects::graphStatus->setStatus(graphStatusTexts::noData);
    analyzer->release(Analyzer::User::measurement);
    updateMeasurementWidgets();
    reportCloseReady();
}

void MeasForm::startMeasurement()
{
    // Reached by Start and by Repeat: only from a form at rest, and never
    // once the window is closing.
    if (!m_run.mayBegin())
        return;
    if (!analyzer->claim(Analyzer::User::measurement)) {
        showWarning(this, Analyzer::busyText(analyzer->user()));
        updateMeasurementWidgets();
        return;
    }
    m_run.begin();
    updateMeasurementWidgets();

    const int number = ui->spinBox_runNo->value();
    const RunInfo probe(number, QDate::currentDate());
    if (probe.runDirExists()) {
        // The window may have been closed while the question was open.
        if (!askQuestion(measFormTexts::overwriteQuestion, measFormTexts::overwrite, measFormTexts::cancel,
                         this)
            || m_run.closing()) {
            abandonStart();
            return;
        }
        probe.removeRunDir();
    }
    if (!deviceClient->connectToDevice()) {
        showWrongIpPortWarning(this);
        abandonStart();
        return;
    }
    updateMeasurementWidgets();

    const QString calibrationFile = params->measCalibrationParams->calibrationFile;
    const Analyzer::SetUp setUp = analyzer->setUp(params->deviceParams->samplingInterval(),
                                                  *params->measPeakBinParams, calibrationFile, true, true);
    if (setUp != Analyzer::SetUp::ready) {
        // A histogram allocation that failed has nothing to tell the user.
        if (setUp != Analyzer::SetUp::noMemory)
            showWarning(this, Analyzer::setUpWarning(setUp, calibrationFile));
        abandonStart(true);
        return;
    }

    delete currentRun;
    currentRun = new RunInfo(number, QDate::currentDate());
    currentRun->start();
    currentRun->setTitle(ui->lineEdit_runTitle->text());
    currentRun->setDescription(ui->plainTextEdit_runDescription->toPlainText());
    deviceClient->setRunInfo(*currentRun);
    writeRunFiles(currentRun);
    // A close given while a box of the start was open ends the start here,
    // before anything is sent.
    if (m_run.closing()) {
        abandonStart(true);
        return;
    }
    params->saveAnalysisParams(false, currentRun->analysisParameterPath());
    analysisDialog->disableButtons();

    // One receiver at a time, analysing in the reader thread.
    disconnect(deviceClient, &DeviceClient::dataReceived, nullptr, nullptr);
    connect(deviceClient, &DeviceClient::dataReceived, analyzer, &Analyzer::analyzeEvent,
            Qt::DirectConnection);
    connect(deviceClient, &DeviceClient::tcpClosed, this, &MeasForm::onTcpClosed, Qt::UniqueConnection);

    // The run acquires from here until its stream has ended, and Stop is
    // offered while the digitizer's answer to the start is awaited.
    m_run.acquisitionBegins();
    SharedObjects::executionStatus->setStatus(executionStatusTexts::running);
    SharedObjects::graphStatus->setStatus(graphStatusTexts::measurement);
    ui->progressBar_saveHist->setValue(0);
    emit measurementStarted();
    startTime = QDateTime::currentDateTime();
    if (m_run.closing()) {
        // Closed inside a box that the start's report opened (the log
        // book's): the run's files are written, so it is recorded as a run
        // without events, but its start command never goes out.
        endWithoutStream();
        return;
    }
    periodicTimer.start(periodicIntervalMs);
    deviceClient->startTcp();
    updateMeasurementWidgets();
    emit statusBarText(statusBarMessages::measurementStarted);
}

bool MeasForm::writeRunFiles(RunInfo *run)
{
    QString error;
    if (!run->saveInformation(&error)) {
        showWarning(this, error);
        return false;
    }
    return params->saveRunParams(run->parameterPath());
}

void MeasForm::onStarted(bool result)
{
    // Only the answer to this form's own start, still awaited: the
    // calibration dialog starts the digitizer through the same device
    // client, and a start given up for a stop is nobody's concern.
    if (!m_run.startAnswered())
        return;
    // The device client has told the user and ended the stream; a run that
    // the digitizer refused is not repeated.
    if (!result)
        ui->checkBox_repeat->setChecked(false);
    updateMeasurementWidgets();
}

void MeasForm::updateRunProgress()
{
    if (!currentRun)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    currentRun->finish();
    const qint64 elapsed = startTime.msecsTo(now);
    const MeasParams *meas = params->measParams;

    const auto percent = [](qint64 count, qint64 limit) -> int {
        if (limit <= 0 || count >= limit)
            return 100;
        return int(count * 100 / limit);
    };
    int progress = 0;
    if (meas->stopTrigger == stopTriggerNames::duration) {
        const qint64 d = qMax(1, meas->duration);
        progress = elapsed / 1000 >= d ? 100 : int(qMax<qint64>(0, elapsed) * 100 / d / 1000);
    } else if (meas->stopTrigger == stopTriggerNames::totalPeaks) {
        progress = percent(analyzer->totalPeakCount(), meas->totalPeaks);
    } else if (meas->stopTrigger == stopTriggerNames::referencePeaks) {
        progress
            = percent(analyzer->peakCount(params->measPeakBinParams->referenceChannel), meas->referencePeaks);
    }

    const qint64 analysed = analyzer->analyzedEventCount();
    currentRun->setEventRate(elapsed >= 1 ? analysed * 1000.0 / double(elapsed) : 0.0);
    currentRun->setEventCount(analysed);
    currentRun->setProgress(progress);
}

void MeasForm::runPeriodicTask()
{
    updateRunProgress();
    assignStatusValues();
    // Asked again on every tick until the stream has ended; not while a stop
    // (and its warning) is under way.
    if (!currentRun || currentRun->progress() != 100 || !m_run.mayStop())
        return;
    sendStop();
}

void MeasForm::on_pushButton_stop_clicked()
{
    if (!m_run.mayStop())
        return;
    ui->checkBox_repeat->setChecked(false);
    sendStop();
}

void MeasForm::sendStop()
{
    m_run.stopBegins();
    updateMeasurementWidgets();
    // The reader is asked to stop before the command goes out, so the run
    // ends also when the command fails; it may end while the warning is open.
    if (!deviceClient->stopAcquisition())
        showWrongIpPortWarning(this);
    m_run.stopEnds();
    updateMeasurementWidgets();
}

bool MeasForm::endRunForClose()
{
    if (m_run.closeNow()) {
        updateMeasurementWidgets();
        return true;
    }
    m_run.closeRequested();
    // Sent from the event loop, after the close event has been answered:
    // the stop's warning must not open inside it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_run.mayStop())
                sendStop();
        },
        Qt::QueuedConnection);
    return false;
}

void MeasForm::reportCloseReady()
{
    if (m_run.readyToClose())
        emit closeReady();
}

void MeasForm::stopMeasurement()
{
    if (!deviceClient->stopAcquisition())
        showWrongIpPortWarning(this);
}

void MeasForm::onTcpClosed()
{
    // Only a stream of this form's run ends it.
    if (!m_run.streamEnded())
        return;
    periodicTimer.stop();
    updateMeasurementWidgets();
    QtConcurrent::run([this] { waitForAnalysis(); }).waitForFinished();
}

void MeasForm::endWithoutStream()
{
    if (!m_run.streamEnded())
        return;
    updateMeasurementWidgets();
    emit analysisCompleted();
}

void MeasForm::waitForAnalysis()
{
    qint64 last = -1;
    int still = 0;
    for (;;) {
        const qint64 analysed = analyzer->analyzedEventCount();
        if (analysed >= deviceClient->eventCount.load())
            break;
        still = analysed == last ? still + 1 : 0;
        if (still >= drainStallPolls)
            break;
        last = analysed;
        QThread::msleep(drainPollMs);
    }
    emit statusBarText(statusBarMessages::measurementFinished);
    emit analysisCompleted();
}

void MeasForm::finishMeasurement()
{
    if (!currentRun || !m_run.finishBegins())
        return;
    updateRunProgress();
    assignStatusValues();
    analysisDialog->enableButtons();
    SharedObjects::executionStatus->setStatus(executionStatusTexts::idle);
    QString error;
    if (!currentRun->saveInformation(&error))
        showWarning(this, error);
    histogramsSaved = false;
    if (params->storageParams->autoSaveHistogram)
        saveHistograms();
    const int number = currentRun->number();
    const int next = number < std::numeric_limits<int>::max() ? number + 1 : number;
    ui->spinBox_runNo->setValue(next);
    writeNextRunFile(next, true);
    disconnect(deviceClient, &DeviceClient::tcpClosed, this, &MeasForm::onTcpClosed);
    m_run.finishEnds();
    analyzer->release(Analyzer::User::measurement);
    updateMeasurementWidgets();
    // Closing the window ends the chain of runs, not the user's choice of
    // Repeat: that is kept for the next session.
    if (m_run.closing()) {
        reportCloseReady();
        return;
    }
    if (ui->checkBox_repeat->isChecked())
        startMeasurement();
}

// --- histogram saving ---------------------------------------------------

void MeasForm::saveHistograms()
{
    if (!currentRun)
        return;
    // The finish saves with the run's own hold on the analyser; a save by
    // hand holds it for itself while the set is written.
    const bool byHand = m_run.phase() != MeasRun::Phase::finishing;
    if (byHand && !analyzer->claim(Analyzer::User::histogramSet)) {
        showWarning(this, Analyzer::busyText(analyzer->user()));
        return;
    }
    m_run.saveBegins();
    updateMeasurementWidgets();
    analyzer->reportSavingTo(ui->progressBar_saveHist, this, &MeasForm::onSavingHistogramsFinished);
    m_savedRun = *currentRun;
    const RunInfo run = m_savedRun;
    Analyzer *a = analyzer;
    QtConcurrent::run([a, run] { return a->saveHistogramsTask(run); }).waitForFinished();
    if (byHand)
        analyzer->release(Analyzer::User::histogramSet);
}

void MeasForm::onSavingHistogramsFinished(bool result, int hist_id)
{
    m_run.saveEnds();
    histogramsSaved = result;
    updateMeasurementWidgets();
    linkSavedHistograms(result, hist_id);
    reportCloseReady();
}

void MeasForm::linkSavedHistograms(bool result, int hist_id)
{
    if (!result || !SharedObjects::graphStatus
        || SharedObjects::graphStatus->status() != graphStatusTexts::measurement)
        return;
    // The set belongs to the run that was saved, also when the next run has
    // started meanwhile.
    const bool stillCurrent = currentRun && currentRun->number() == m_savedRun.number()
        && currentRun->date() == m_savedRun.date();
    RunInfo *run = stillCurrent ? currentRun : &m_savedRun;
    run->addRelatedHistogram(hist_id);
    QString error;
    if (!run->saveInformation(&error))
        showWarning(this, error);
    ui->progressBar_saveHist->setValue(100);
}

void MeasForm::on_pushButton_saveHist_clicked()
{
    saveHistograms();
}

void MeasForm::on_pushButton_cancelHist_clicked()
{
    analyzer->cancelSavingLoading();
}
