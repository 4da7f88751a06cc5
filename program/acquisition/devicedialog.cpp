/*
 * Edits the digitizer's trigger source, trigger delay and sampling rate as a form that is reloaded
 * from the device client's current parameters whenever it is shown or cancelled.
 * updateParamsGroupBox is re-run on every edit, register read and execution-status change. It
 * enables OK only while execution is idle, no write is under way and the form differs from the
 * client's values. OK rounds the delay to the hardware step, writes the set, reads it back and
 * saves the run parameters.
 */
#include "devicedialog.h"
#include "ui_devicedialog.h"

#include "deviceclient.h"
#include "deviceparams.h"
#include "executionstatus.h"
#include "params.h"
#include "paramskeys.h"
#include "sharedobjects.h"

#include <QPushButton>

#include <cmath>

namespace {

// Tenths of a nanosecond in one delay step; it must stay equal to ten times nsPerStep, or
// quantizedDelay's integer division and its final multiplication disagree.
constexpr int tenthsPerStep = 64; // 6.4 ns
constexpr double nsPerStep = 6.4;

} // namespace

DeviceDialog::DeviceDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::DeviceDialog), params(SharedObjects::params),
      deviceClient(SharedObjects::deviceClient)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Any edit, register read-back or status change re-evaluates which controls are enabled.
    connect(ui->comboBox_triggerSelect, &QComboBox::currentIndexChanged, this,
            &DeviceDialog::updateParamsGroupBox);
    connect(ui->comboBox_samplingRate, &QComboBox::currentIndexChanged, this,
            &DeviceDialog::updateParamsGroupBox);
    connect(ui->doubleSpinBox_triggerDelay, &QDoubleSpinBox::valueChanged, this,
            &DeviceDialog::updateParamsGroupBox);
    connect(deviceClient, &DeviceClient::deviceRegisterRead, this, &DeviceDialog::updateParamsGroupBox);
    connect(SharedObjects::executionStatus, &ExecutionStatus::updated, this,
            &DeviceDialog::updateParamsGroupBox);
    connect(this, &DeviceDialog::statusBarText, &SharedObjects::setStatusBarText);
    // The form starts from the client's values, so OK is disabled until something is changed.
    assignParamsValues();
}

DeviceDialog::~DeviceDialog()
{
    delete ui;
}

double DeviceDialog::quantizedDelay(double ns)
{
    // Rounds half up to whole tenths, e.g. 6.36 ns gives x = 63.6 and n = 64, so one step and 6.4
    // ns; 13.0 ns gives 130 / 64 = 2 steps, 12.8 ns.
    const double x = ns * 10.0;
    double n = std::floor(x);
    if (x - n >= 0.5)
        n = std::ceil(x);
    // Whole steps only, never raised; the spin box keeps ns within 0 ... 1632.
    const qint64 steps = qint64(n) / tenthsPerStep;
    return steps * nsPerStep;
}

void DeviceDialog::assignParamsValues()
{
    const DeviceParams *device = deviceClient->deviceParams();
    ui->comboBox_triggerSelect->setCurrentIndex(device->triggerSource);
    ui->doubleSpinBox_triggerDelay->setValue(device->triggerDelay);
    ui->comboBox_samplingRate->setCurrentIndex(device->samplingRateIndex);
    updateParamsGroupBox();
}

void DeviceDialog::updateParamsGroupBox()
{
    DeviceParams form;
    readParamsValues(form);
    // Relies on DeviceParams equality over the three fields read from the form.
    const bool same = form == *deviceClient->deviceParams();
    const bool idle = SharedObjects::executionStatus->isIdle();
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(idle && !busy && !same);
    ui->comboBox_triggerSelect->setEnabled(idle);
    ui->comboBox_samplingRate->setEnabled(idle);
    ui->doubleSpinBox_triggerDelay->setEnabled(idle);
}

void DeviceDialog::on_buttonBox_accepted()
{
    // Disables OK for the whole synchronous write so the same set cannot be sent twice.
    setBusy(true);

    DeviceParams p;
    readParamsValues(p);
    p.triggerDelay = quantizedDelay(p.triggerDelay);
    // Shows the value actually sent, not the one typed.
    ui->doubleSpinBox_triggerDelay->setValue(p.triggerDelay);

    if (deviceClient->writeDeviceParams(p)) {
        // Reads the values back so the client's model holds what the digitizer accepted.
        deviceClient->readDeviceParams();
        params->saveRunParams(settingsFilePath(paramsKeys::runFile));
        emit statusBarText(statusBarMessages::changedTriggerOrSamplingRate);
    } else {
        showWrongIpPortWarning(this);
    }

    setBusy(false);
    // The dialog closes whether or not the write succeeded.
    close();
}

void DeviceDialog::on_buttonBox_rejected()
{
    // Throws away edits so the next showing matches the device.
    assignParamsValues();
    close();
}

void DeviceDialog::showEvent(QShowEvent *event)
{
    assignParamsValues();
    QDialog::showEvent(event);
}

void DeviceDialog::readParamsValues(DeviceParams &out) const
{
    out.triggerSource = ui->comboBox_triggerSelect->currentIndex();
    out.triggerDelay = ui->doubleSpinBox_triggerDelay->value();
    out.samplingRateIndex = ui->comboBox_samplingRate->currentIndex();
}

void DeviceDialog::setBusy(bool value)
{
    busy = value;
    updateParamsGroupBox();
}
