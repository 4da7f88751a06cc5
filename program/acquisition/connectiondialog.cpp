/*
 * Lets the user edit the digitizer's address and ports, store them in the shared run parameters
 * and connect to it. The fields are refilled from the stored target whenever the dialog is shown;
 * the buttons are enabled from three things: whether the fields differ from the stored target,
 * whether a connection attempt is under way, and whether the execution status is idle. A
 * connection attempt sets the busy flag, and only the device client's udpUpdatingFinished answer
 * clears it and shows any failure.
 */
#include "connectiondialog.h"
#include "ui_connectiondialog.h"

#include "deviceclient.h"
#include "deviceipparams.h"
#include "executionstatus.h"
#include "params.h"
#include "paramskeys.h"
#include "sharedobjects.h"

#include <QtConcurrent>

ConnectionDialog::ConnectionDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::ConnectionDialog), params(SharedObjects::params),
      deviceClient(SharedObjects::deviceClient)
{
    ui->setupUi(this);
    m_ipFields = IpAddressFields(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The address bytes and the two ports.
    IpAddressFields::onAnyValueChanged(this, &ConnectionDialog::updateConnectionGroupBox);
    connect(ui->pushButton_targetApply, &QPushButton::clicked, this, &ConnectionDialog::apply);
    connect(deviceClient, &DeviceClient::devInfoReceived, ui->textBrowser_deviceInfo,
            &QTextBrowser::setPlainText);
    connect(deviceClient, &DeviceClient::udpUpdatingFinished, this, &ConnectionDialog::onUdpUpdated);
    // The buttons also follow a run that starts or ends while the dialog is open.
    connect(SharedObjects::executionStatus, &ExecutionStatus::updated, this,
            &ConnectionDialog::updateConnectionGroupBox);
}

ConnectionDialog::~ConnectionDialog()
{
    delete ui;
}

void ConnectionDialog::assignIPParamsValues()
{
    const DeviceIPParams *target = params->targetIPParams;
    m_ipFields.setAddress(target->ip);
    ui->spinBox_tcpPort->setValue(target->tcpPort);
    ui->spinBox_udpPort->setValue(target->udpPort);
}

void ConnectionDialog::updateConnectionGroupBox()
{
    const bool unchanged = isTargetUnchanged();
    const bool idle = SharedObjects::executionStatus->isIdle();
    // Reset needs no idle status, as it only touches the fields; Connect needs no edits.
    ui->pushButton_targetApply->setEnabled(!unchanged && !busy && idle);
    ui->pushButton_targetReset->setEnabled(!unchanged && !busy);
    ui->pushButton_connect->setEnabled(!busy && idle);
}

void ConnectionDialog::onUdpUpdated(bool result)
{
    if (!result)
        ui->textBrowser_deviceInfo->setPlainText(
            tr("Can not connect to the digitizer. Please check \"IP Address\", \"UDP Port\" or network."));
    // Busy is cleared only here, so the buttons stay disabled until the device client reports.
    setBusy(false);
}

void ConnectionDialog::on_pushButton_targetReset_clicked()
{
    assignIPParamsValues();
    updateConnectionGroupBox();
}

void ConnectionDialog::apply()
{
    setBusy(true);
    DeviceIPParams *target = params->targetIPParams;
    target->ip = m_ipFields.address();
    target->tcpPort = quint16(ui->spinBox_tcpPort->value());
    target->udpPort = quint16(ui->spinBox_udpPort->value());
    ui->textBrowser_deviceInfo->clear();
    // The edited target is saved before connecting, so the attempt goes to the new address and
    // ports.
    params->saveRunParams(settingsFilePath(paramsKeys::runFile));
    startConnecting();
}

void ConnectionDialog::on_pushButton_connect_clicked()
{
    if (isTargetUnchanged()) {
        connectToTarget();
        return;
    }
    if (!askQuestion(tr("\"Connection Target\" was edited. Do you want to apply changes before connecting?"),
                     tr("Apply"), tr("Discard"), this))
        assignIPParamsValues();
    apply();
}

void ConnectionDialog::showEvent(QShowEvent *event)
{
    // Edits that were never applied before the dialog was last closed are dropped here.
    assignIPParamsValues();
    updateConnectionGroupBox();
    QDialog::showEvent(event);
}

bool ConnectionDialog::isTargetUnchanged() const
{
    const DeviceIPParams *target = params->targetIPParams;
    return m_ipFields.address() == target->ip && ui->spinBox_tcpPort->value() == target->tcpPort
        && ui->spinBox_udpPort->value() == target->udpPort;
}

void ConnectionDialog::connectToTarget()
{
    setBusy(true);
    ui->textBrowser_deviceInfo->clear();
    startConnecting();
}

// The outcome arrives afterwards, through udpUpdatingFinished.
void ConnectionDialog::startConnecting()
{
    DeviceClient *client = deviceClient;
    // connectToDevice runs on a pool thread, while this call waits for it to return.
    QtConcurrent::run([client] { client->connectToDevice(); }).waitForFinished();
}

void ConnectionDialog::setBusy(bool value)
{
    busy = value;
    updateConnectionGroupBox();
}
