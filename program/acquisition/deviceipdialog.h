#ifndef DEVICEIPDIALOG_H
#define DEVICEIPDIALOG_H

#include "ipaddressfields.h"

#include <QDialog>
#include <QString>

class DeviceClient;
class DeviceIPParams;
class Params;
class QRadioButton;
class QShowEvent;

namespace Ui {
class DeviceIpDialog;
}

// Edits what the digitizer uses at power-up: the network settings kept in
// its EEPROM and the ADC value range of its four start-up pages. The
// connection target is not touched.
class DeviceIpDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DeviceIpDialog(QWidget *parent = nullptr);
    ~DeviceIpDialog() override;

signals:
    void statusBarText(QString text);

public slots:
    void assignIPValues();
    void assignInitParamsValues();
    void updateIPPortPushButton();
    void updateInitParamsPushButton();

private slots:
    void onPushButtonWriteIpPortClicked();
    void onPushButtonSaveInitParamsClicked();
    void on_buttonBox_accepted();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void readIPValues(DeviceIPParams &out) const;
    QRadioButton *pageButton(int page, bool isSigned) const;
    bool pageSigned(int page) const;
    bool pageFlag(int page) const;
    void setBusy(bool value);

    Ui::DeviceIpDialog *ui;
    IpAddressFields m_ipFields;
    Params *params;
    DeviceClient *deviceClient;
    bool busy = false;
};

#endif // DEVICEIPDIALOG_H
