#include "calibrationdialog.h"
#include "ui_calibrationdialog.h"

#include "analyzer.h"
#include "calibrationparams.h"
#include "clbgenerator.h"
#include "deviceclient.h"
#include "executionstatus.h"
#include "params.h"
#include "sharedobjects.h"
#include "storageparams.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QtConcurrent>

CalibrationDialog::CalibrationDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::CalibrationDialog), deviceClient(SharedObjects::deviceClient),
      generator(new ClbGenerator(this))
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->pushButton_cancelCreating, &QPushButton::clicked, this, &CalibrationDialog::stopCreatingData);
    connect(ui->pushButton_save, &QPushButton::clicked, this, &CalibrationDialog::saveCalibrationFile);
    connect(this, &CalibrationDialog::statusBarText, &SharedObjects::setStatusBarText);
    connect(SharedObjects::executionStatus, &ExecutionStatus::updated, this,
            &CalibrationDialog::assignExecutionStatus);
    connect(generator, &ClbGenerator::completed, this, &CalibrationDialog::stopCreatingData);
    connect(generator, &ClbGenerator::progressUpdated, ui->progressBar_creating, &QProgressBar::setValue);
    connect(deviceClient, &DeviceClient::tcpClosed, this, &CalibrationDialog::onReaderEnded);
    connect(&m_start, &QFutureWatcher<bool>::finished, this, [this] { onStartAnswered(m_start.result()); });
    connect(SharedObjects::analyzer, &Analyzer::userChanged, this, &CalibrationDialog::updateButton);
    updateButton();
}

CalibrationDialog::~CalibrationDialog()
{
    delete ui;
}

void CalibrationDialog::on_pushButton_createData_clicked()
{
    stopping = false;
    ui->pushButton_createData->setEnabled(false);
    ui->pushButton_cancelCreating->setEnabled(false);
    if (!askQuestion(tr("Please input constant voltage as a reference to each channel before creating a "
                        "calibration file. Are you sure you want to start creating a calibration file?"),
                     tr("Start"), tr("Cancel"), this)) {
        updateButton();
        return;
    }
    // The events go to the calibration instead of the analysis, so nothing
    // else may use them meanwhile: no measurement, replay or search.
    Analyzer *analyzer = SharedObjects::analyzer;
    if (!analyzer->claim(Analyzer::User::calibration)) {
        QMessageBox::warning(this, QStringLiteral("warning"), Analyzer::busyText(analyzer->user()));
        updateButton();
        return;
    }

    generator->reset();
    generator->setEventCount(ui->spinBox_eventCount->value());
    // The events go to one receiver at a time; the next measurement start
    // takes them back for the analyser.
    disconnect(deviceClient, &DeviceClient::dataReceived, nullptr, nullptr);
    connect(deviceClient, &DeviceClient::dataReceived, generator, &ClbGenerator::analyzeEvent,
            Qt::DirectConnection);
    ui->progressBar_creating->setValue(0);

    m_starting = true;
    updateButton();
    DeviceClient *client = deviceClient;
    m_start.setFuture(QtConcurrent::run([client] { return client->startAcquisition(); }));
}

void CalibrationDialog::onStartAnswered(bool ok)
{
    m_starting = false;
    if (ok) {
        SharedObjects::executionStatus->setStatus(executionStatusTexts::creatingCalibrationFile);
        deviceClient->startTcp();
        emit statusBarText(statusBarMessages::startedCreatingCalibrationData);
    } else {
        SharedObjects::analyzer->release(Analyzer::User::calibration);
        showWrongIpPortWarning(this);
    }
    updateButton();
}

void CalibrationDialog::stopCreatingData()
{
    // Nothing to stop once the calibration has ended with its stream.
    if (stopping || !calibrating())
        return;
    stopping = true;

    DeviceClient *client = deviceClient;
    const bool ok = QtConcurrent::run([client] { return client->stopAcquisition(); }).result();
    if (!ok) {
        showWrongIpPortWarning(this);
        stopping = false;
        return;
    }
    // "Idle" lets a new start create a new reader, so it waits until the
    // old one has ended.
    if (deviceClient->tcpThread) {
        m_waitingForReader = true;
        return;
    }
    finishStopping();
}

void CalibrationDialog::onReaderEnded()
{
    // Without its stream the calibration gets no further events, whether
    // the stop went through, failed (its warning may still be open) or the
    // digitizer went away: it ends here, and no stop that fails later holds
    // the status or the analyser again.
    if (m_waitingForReader || calibrating()) {
        m_waitingForReader = false;
        finishStopping();
    }
}

bool CalibrationDialog::calibrating() const
{
    return SharedObjects::executionStatus->isCreatingCalibrationFile()
        && SharedObjects::analyzer->user() == Analyzer::User::calibration;
}

void CalibrationDialog::finishStopping()
{
    SharedObjects::executionStatus->setStatus(executionStatusTexts::idle);
    SharedObjects::analyzer->release(Analyzer::User::calibration);
    if (generator->isCompleted()) {
        QMessageBox::information(this, QStringLiteral("information"),
                                 tr("Completed. Please input path of the file to save."), QMessageBox::Ok);
        saveCalibrationFile();
        emit statusBarText(statusBarMessages::finishedCreatingCalibrationData);
    } else {
        emit statusBarText(statusBarMessages::cancelledCreatingCalibrationData);
    }
    updateButton();
    stopping = false;
}

void CalibrationDialog::saveCalibrationFile()
{
    Params *params = SharedObjects::params;
    const QString folder
        = params->storageParams->baseDirectory() + QStringLiteral("calibration") + QDir::separator();
    QDir().mkpath(folder);
    // A name without the extension gets it, also one with a dot of its own
    // ("run24.v2", a date), since the analysis dialog's chooser lists only
    // calibration files. The question about replacing a file comes after
    // that, so that it names the file really written.
    QFileDialog dialog(this, tr("Open File"), folder, tr("Calibration Files (*.clb2)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    QString file = dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    raise();
    if (file.trimmed().isEmpty())
        return;
    if (!file.endsWith(QStringLiteral(".clb2"), Qt::CaseInsensitive)
        && !file.endsWith(QStringLiteral(".clb"), Qt::CaseInsensitive))
        file += QStringLiteral(".clb2");
    if (QFileInfo::exists(file)
        && QMessageBox::warning(
               this, dialog.windowTitle(),
               tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(file).fileName()),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
        return;

    // The measurement switches only to a file that was really written.
    if (!generator->save(file)) {
        QMessageBox::warning(this, QStringLiteral("warning"), QStringLiteral("could not open %1").arg(file));
        return;
    }
    if (ui->checkBox_updateSetting->isChecked()) {
        params->measCalibrationParams->calibrationFile = file;
        params->saveAnalysisParams(false, QString());
    }
}

void CalibrationDialog::assignExecutionStatus(QString status)
{
    const ExecutionStatus::State state = ExecutionStatus::stateOf(status);
    if (state == ExecutionStatus::State::idle || state == ExecutionStatus::State::creatingCalibrationFile)
        ui->label_execution->clear();
    else
        ui->label_execution->setText(status);
    updateButton();
}

void CalibrationDialog::updateButton()
{
    const ExecutionStatus *status = SharedObjects::executionStatus;
    const bool creating = status->isCreatingCalibrationFile();
    ui->pushButton_createData->setEnabled(status->isIdle() && !m_starting
                                          && SharedObjects::analyzer->isFree());
    ui->spinBox_eventCount->setEnabled(!creating);
    ui->checkBox_updateSetting->setEnabled(!creating);
    ui->pushButton_cancelCreating->setEnabled(creating);
    ui->pushButton_save->setEnabled(generator->isCompleted());
}

void CalibrationDialog::closeEvent(QCloseEvent *event)
{
    // Until the digitizer has answered the start there is nothing to cancel
    // yet, and nothing may start unseen.
    if (m_starting) {
        event->ignore();
        return;
    }
    if (!SharedObjects::executionStatus->isCreatingCalibrationFile()) {
        event->accept();
        return;
    }
    if (askQuestion(tr("Creating the file will be cancelled. Are you sure you want to close the dialog?"),
                    tr("Close"), tr("Cancel"), this)) {
        // The stream may have ended while the question was open.
        stopCreatingData();
        event->accept();
    } else {
        event->ignore();
    }
}
