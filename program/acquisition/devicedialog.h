#ifndef DEVICEDIALOG_H
#define DEVICEDIALOG_H

#include <QDialog>
#include <QString>

class DeviceClient;
class DeviceParams;
class Params;
class QShowEvent;

namespace Ui {
class DeviceDialog;
}

// Edits trigger source, trigger delay and sampling rate. OK writes them to
// the digitizer, reads them back into the parameter model and saves ".run";
// the form always starts from the model.
class DeviceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DeviceDialog(QWidget *parent = nullptr);
    ~DeviceDialog() override;

    // The delay the digitizer can hold: to the nearest tenth of a
    // nanosecond, then down to a whole number of 6.4 ns steps.
    static double quantizedDelay(double ns);

signals:
    void statusBarText(QString text);

public slots:
    void assignParamsValues();
    void updateParamsGroupBox();

private slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void readParamsValues(DeviceParams &out) const;
    void setBusy(bool value);

    Ui::DeviceDialog *ui;
    Params *params;
    DeviceClient *deviceClient;
    bool busy = false;
};

#endif // DEVICEDIALOG_H
