#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QMainWindow>
#include <QTimer>

class AboutDialog;
class CalibrationDialog;
class ConnectionDialog;
class DeviceDialog;
class DeviceIpDialog;
class LogBookForm;
class MeasForm;
class OptionDialog;
class Params;
class QCloseEvent;
class QDialog;
class QTabWidget;

namespace Ui {
class MainWindow;
}

// The top-level window. Its constructor creates the program-wide objects and
// every long-lived form and dialog, once; the menus show those again and
// never make a second one. Closing it ends the program: a run in progress is
// ended first, work that would be lost unannounced is stopped and told, and
// the run settings are saved.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

protected:
    // A run in progress is ended first, as Stop ends it, so that its record
    // is whole; the window closes once it is.
    void closeEvent(QCloseEvent *event) override;

private slots:
    void onActionDeviceConnection();
    void onActionDeviceParams();
    void onActionDeviceInitParams();
    // The device dialogs show what the digitizer holds, so they open only
    // after it has been read.
    void checkUdpAndShowDialog(QDialog *dialog);
    void onActionSoftware();
    void onActionCalibration();
    void onActionAbout();
    // The run that a close ended has finished: the window goes, once no box
    // is open any more (the run may have ended inside a box's own loop).
    void closeWhenNoBoxIsOpen();

private:
    Ui::MainWindow *ui;
    QTabWidget *tabWidget;
    Params *params;
    DeviceDialog *deviceDialog;
    DeviceIpDialog *deviceIpDialog;
    OptionDialog *optionDialog;
    MeasForm *measForm;
    LogBookForm *logBookForm;
    ConnectionDialog *connectionDialog;
    CalibrationDialog *calibrationDialog;
    AboutDialog *aboutDialog;
    QTimer m_closeTimer;
};

#endif // MAINWINDOW_H
