#ifndef CALIBRATIONDIALOG_H
#define CALIBRATIONDIALOG_H

#include <QDialog>
#include <QFutureWatcher>
#include <QString>

class ClbGenerator;
class DeviceClient;
class QCloseEvent;

namespace Ui {
class CalibrationDialog;
}

// Records events with a constant reference voltage on every channel, turns
// them into a calibration file and can make it the measurement's one. While
// it runs the execution status is "Creating Calibration File".
class CalibrationDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CalibrationDialog(QWidget *parent = nullptr);
    ~CalibrationDialog() override;

signals:
    void statusBarText(QString text);

private slots:
    void stopCreatingData();
    void updateButton();
    void assignExecutionStatus(QString status);
    void saveCalibrationFile();
    void on_pushButton_createData_clicked();
    void onReaderEnded();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void finishStopping();
    // The calibration's stream is up: the status says so and the analyser
    // is the calibration's.
    bool calibrating() const;
    // The digitizer's answer to the start command, which may take every
    // retry of the protocol; the dialog goes on answering meanwhile.
    void onStartAnswered(bool ok);

    Ui::CalibrationDialog *ui;
    DeviceClient *deviceClient;
    ClbGenerator *generator;
    bool stopping = false;
    // The stop command went through; the rest of the stop waits for the reader.
    bool m_waitingForReader = false;
    QFutureWatcher<bool> m_start;
    bool m_starting = false;
};

#endif // CALIBRATIONDIALOG_H
