#ifndef CONNECTIONDIALOG_H
#define CONNECTIONDIALOG_H

#include "ipaddressfields.h"

#include <QDialog>

class DeviceClient;
class Params;
class QShowEvent;

namespace Ui {
class ConnectionDialog;
}

// Edits the connection target (where the program looks for the digitizer),
// stores it in ".run" and connects; shows the device information text or
// why the connection failed.
class ConnectionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ConnectionDialog(QWidget *parent = nullptr);
    ~ConnectionDialog() override;

public slots:
    void assignIPParamsValues();
    void updateConnectionGroupBox();
    void onUdpUpdated(bool result);

private slots:
    void on_pushButton_targetReset_clicked();
    void apply();
    void on_pushButton_connect_clicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool isTargetUnchanged() const;
    void connectToTarget();
    void startConnecting();
    void setBusy(bool value);

    Ui::ConnectionDialog *ui;
    IpAddressFields m_ipFields;
    Params *params;
    DeviceClient *deviceClient;
    bool busy = false;
};

#endif // CONNECTIONDIALOG_H
