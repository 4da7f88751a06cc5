/*
 * Edits two independent sets of power-up settings: the digitizer's stored IP address and ports,
 * and the signed or unsigned ADC range of each start-up page. Each set has its own button, enabled
 * only when the form differs from the stored values and no write is running; the page button also
 * needs the UDP thread's pages to be valid. Showing the dialog asks the client to read registers,
 * then loads both sets into the form. setBusy guards every write and re-evaluates both buttons.
 */
#include "deviceipdialog.h"
#include "ui_deviceipdialog.h"

#include "deviceclient.h"
#include "deviceinitparams.h"
#include "deviceipparams.h"
#include "params.h"
#include "qudpthread.h"
#include "sharedobjects.h"

#include <QButtonGroup>
#include <QRadioButton>

DeviceIpDialog::DeviceIpDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::DeviceIpDialog), params(SharedObjects::params),
      deviceClient(SharedObjects::deviceClient)
{
    ui->setupUi(this);
    // Must follow setupUi, because the fields are found by object name among the dialog's
    // children.
    m_ipFields = IpAddressFields(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The address bytes and the two ports.
    IpAddressFields::onAnyValueChanged(this, &DeviceIpDialog::updateIPPortPushButton);
    connect(ui->pushButton_resetIpPort, &QPushButton::clicked, this, &DeviceIpDialog::assignIPValues);
    for (QButtonGroup *group : { ui->buttonGroup, ui->buttonGroup_2, ui->buttonGroup_3, ui->buttonGroup_4 })
        connect(group, &QButtonGroup::idClicked, this, &DeviceIpDialog::updateInitParamsPushButton);
    connect(ui->pushButton_writeIpPort, &QPushButton::clicked, this,
            &DeviceIpDialog::onPushButtonWriteIpPortClicked);
    connect(ui->pushButton_saveInitParams, &QPushButton::clicked, this,
            &DeviceIpDialog::onPushButtonSaveInitParamsClicked);
    connect(this, &DeviceIpDialog::statusBarText, &SharedObjects::setStatusBarText);
    updateIPPortPushButton();
    updateInitParamsPushButton();
}

DeviceIpDialog::~DeviceIpDialog()
{
    delete ui;
}

void DeviceIpDialog::assignIPValues()
{
    const DeviceIPParams *ip = deviceClient->deviceIpParams();
    m_ipFields.setAddress(ip->ip);
    ui->spinBox_udpPort->setValue(ip->udpPort);
    ui->spinBox_tcpPort->setValue(ip->tcpPort);
}

void DeviceIpDialog::assignInitParamsValues()
{
    // Checks the button matching the stored flag; the pair's button group unchecks the other one.
    for (int page = 0; page < DeviceInitParams::pageCount; ++page)
        pageButton(page, pageFlag(page))->setChecked(true);
    ui->label_currentPage->setText(QStringLiteral("%1").arg(deviceClient->udpThread->bootPage()));
}

void DeviceIpDialog::updateIPPortPushButton()
{
    DeviceIPParams form;
    readIPValues(form);
    const bool enable = form != *deviceClient->deviceIpParams() && !busy;
    ui->pushButton_writeIpPort->setEnabled(enable);
    ui->pushButton_resetIpPort->setEnabled(enable);
}

void DeviceIpDialog::updateInitParamsPushButton()
{
    bool same = true;
    // Stays true only if every page's checked button matches its stored flag.
    for (int page = 0; page < DeviceInitParams::pageCount; ++page)
        same = same && pageSigned(page) == pageFlag(page);
    ui->pushButton_saveInitParams->setEnabled(!same && !busy && deviceClient->udpThread->pagesValid());
}

void DeviceIpDialog::onPushButtonWriteIpPortClicked()
{
    DeviceIPParams p;
    readIPValues(p);
    setBusy(true);

    // Argument order is address, TCP port, UDP port.
    if (deviceClient->writeIpPort(p.ip, p.tcpPort, p.udpPort))
        emit statusBarText(statusBarMessages::changedIPAddressOrPortNumber);
    else
        showWrongIpPortWarning(this);

    setBusy(false);
}

void DeviceIpDialog::onPushButtonSaveInitParamsClicked()
{
    setBusy(true);

    // Snapshots the form first, so values shown while writing cannot change what is sent.
    bool wanted[DeviceInitParams::pageCount];
    for (int page = 0; page < DeviceInitParams::pageCount; ++page)
        wanted[page] = pageSigned(page);
    bool ok = true;
    // Writes only changed pages and stops at the first failure; e.g. stored {unsigned, unsigned,
    // signed, signed} and form {signed, unsigned, signed, unsigned} writes page 0 as signed, then
    // page 3 as unsigned.
    for (int page = 0; page < DeviceInitParams::pageCount && ok; ++page) {
        if (pageFlag(page) != wanted[page])
            ok = deviceClient->writeStartupAdcRange(wanted[page], page);
    }
    if (ok)
        deviceClient->readRegisters();
    else
        showWrongIpPortWarning(this);

    setBusy(false);
}

void DeviceIpDialog::on_buttonBox_accepted()
{
    close();
}

void DeviceIpDialog::showEvent(QShowEvent *event)
{
    // Asks for a register read before the values are loaded into the form.
    deviceClient->readRegisters();
    assignIPValues();
    assignInitParamsValues();
    QDialog::showEvent(event);
}

void DeviceIpDialog::readIPValues(DeviceIPParams &out) const
{
    out.ip = m_ipFields.address();
    out.tcpPort = quint16(ui->spinBox_tcpPort->value());
    out.udpPort = quint16(ui->spinBox_udpPort->value());
}

QRadioButton *DeviceIpDialog::pageButton(int page, bool isSigned) const
{
    // Indexed [signed][page]; page must lie in 0 ... pageCount - 1, as no check is made here.
    QRadioButton *const buttons[2][DeviceInitParams::pageCount]
        = { { ui->radioButton_unsigned0, ui->radioButton_unsigned1, ui->radioButton_unsigned2,
              ui->radioButton_unsigned3 },
            { ui->radioButton_signed0, ui->radioButton_signed1, ui->radioButton_signed2,
              ui->radioButton_signed3 } };
    return buttons[isSigned ? 1 : 0][page];
}

bool DeviceIpDialog::pageSigned(int page) const
{
    // A page counts as signed only while its signed button is checked.
    return pageButton(page, true)->isChecked();
}

bool DeviceIpDialog::pageFlag(int page) const
{
    const QList<bool> *flags = params->deviceInitParams->signedPages;
    // Pages past the end of the stored list count as unsigned, e.g. with two stored flags page 3
    // gives false.
    return page < flags->size() && flags->at(page);
}

void DeviceIpDialog::setBusy(bool value)
{
    busy = value;
    updateIPPortPushButton();
    updateInitParamsPushButton();
}
