/*
 * Builds the single main window. It creates the shared objects in dependency order, then the forms
 * and dialogs, wires each parameter-loaded signal to the widget that displays those values, and
 * routes menu actions to showing the dialogs built here. A close is first put to the measurement
 * form, which may refuse while a run ends. The form's later closeReady starts a one-shot timer
 * that retries close() once no modal box is open. Run parameters are saved when the window is
 * destroyed.
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "aboutdialog.h"
#include "analysisdialog.h"
#include "analyzer.h"
#include "calibrationdialog.h"
#include "connectiondialog.h"
#include "deviceclient.h"
#include "devicedialog.h"
#include "deviceipdialog.h"
#include "executionstatus.h"
#include "graphstatus.h"
#include "logbookform.h"
#include "measform.h"
#include "optiondialog.h"
#include "params.h"
#include "paramskeys.h"
#include "sharedobjects.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QTabWidget>

namespace {

// How often a close that waits for a box looks again.
constexpr int closeRetryMs = 100;

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    tabWidget = new QTabWidget(this);
    ui->setupUi(this);

    // Every form below reads these when it is built.
    SharedObjects::params = new Params;
    // The device client is handed the parameters, so Params must exist before it.
    SharedObjects::deviceClient = new DeviceClient(SharedObjects::params);
    SharedObjects::analyzer = new Analyzer;
    SharedObjects::executionStatus = new ExecutionStatus;
    SharedObjects::graphStatus = new GraphStatus;
    SharedObjects::statusBar = ui->statusBar;
    params = SharedObjects::params;

    deviceDialog = new DeviceDialog(this);
    optionDialog = new OptionDialog(this);
    measForm = new MeasForm(this);
    logBookForm = new LogBookForm(this);
    connectionDialog = new ConnectionDialog(this);
    calibrationDialog = new CalibrationDialog(this);
    aboutDialog = new AboutDialog(this);
    deviceIpDialog = new DeviceIpDialog(this);

    // An absent digitizer is no reason for a message at start-up: the
    // connection dialog takes the outcome.
    SharedObjects::deviceClient->connectToDevice();

    tabWidget->addTab(measForm, tr("Measurement"));
    tabWidget->addTab(logBookForm, tr("Log Book"));
    setCentralWidget(tabWidget);

    connect(measForm, SIGNAL(measurementStarted()), logBookForm, SLOT(updateRunList()));
    connect(optionDialog, SIGNAL(paramsChanged()), logBookForm, SLOT(updateRunList()));
    connect(params, SIGNAL(ipLoaded()), connectionDialog, SLOT(assignIPParamsValues()));
    connect(params, SIGNAL(behaviorLoaded()), measForm, SLOT(updateMeasurementBehaviorWidgets()));
    connect(params, SIGNAL(deviceLoaded()), deviceDialog, SLOT(assignParamsValues()));
    // Each form owns its own analysisDialog. The meas-prefixed signals go to the measurement
    // form's dialog and the ver-prefixed ones to the log book's.
    connect(params, SIGNAL(measPeakBinLoaded()), measForm->analysisDialog, SLOT(assignValues()));
    connect(params, SIGNAL(measCalibrationLoaded()), measForm->analysisDialog, SLOT(assignValues()));
    connect(params, SIGNAL(verPeakBinLoaded()), logBookForm->analysisDialog, SLOT(assignValues()));
    connect(params, SIGNAL(verCalibrationLoaded()), logBookForm->analysisDialog, SLOT(assignValues()));
    // The first start() from closeReady uses interval 0, so the check runs on the next event-loop
    // pass.
    m_closeTimer.setSingleShot(true);
    connect(&m_closeTimer, &QTimer::timeout, this, &MainWindow::closeWhenNoBoxIsOpen);
    // However often the form reports, the window closes once.
    connect(measForm, &MeasForm::closeReady, &m_closeTimer, qOverload<>(&QTimer::start));
}

MainWindow::~MainWindow()
{
    // Runs once the window and its children have closed; the path comes from settingsFilePath with
    // paramsKeys::runFile.
    params->saveRunParams(settingsFilePath(paramsKeys::runFile));
    delete ui;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A run in progress is ended first, as Stop ends it; the window closes
    // once its record is whole.
    if (!measForm->endRunForClose()) {
        // The ignored event keeps the window open. When the run has ended, closeReady leads back
        // here through closeWhenNoBoxIsOpen.
        event->ignore();
        return;
    }
    // Told while the window is still up, before the forms go with it.
    logBookForm->cancelExportAtQuit();
    QMainWindow::closeEvent(event);
}

void MainWindow::closeWhenNoBoxIsOpen()
{
    // While a modal box is active the timer restarts at 100 ms. From then on, any start() from
    // closeReady also uses 100 ms, since start(int) keeps its interval.
    if (QApplication::activeModalWidget()) {
        m_closeTimer.start(closeRetryMs);
        return;
    }
    close();
}

void MainWindow::onActionDeviceConnection()
{
    showWindow(connectionDialog, true);
}

void MainWindow::onActionDeviceParams()
{
    checkUdpAndShowDialog(deviceDialog);
}

void MainWindow::onActionDeviceInitParams()
{
    checkUdpAndShowDialog(deviceIpDialog);
}

void MainWindow::checkUdpAndShowDialog(QDialog *dialog)
{
    // A connection is tried again on every request, so a digitizer reachable only after start-up
    // is found here. On failure the dialog stays hidden.
    if (SharedObjects::deviceClient->connectToDevice()) {
        showWindow(dialog, true);
        return;
    }
    QMessageBox::warning(this, QStringLiteral("warning"),
                         tr("Can not connect to the digitizer. Please check \"IP Address\" and \"UDP "
                            "port\" on \"Connection\" dialog."),
                         QMessageBox::Ok);
}

void MainWindow::onActionSoftware()
{
    showWindow(optionDialog, true);
}

void MainWindow::onActionCalibration()
{
    showWindow(calibrationDialog, true);
}

void MainWindow::onActionAbout()
{
    showWindow(aboutDialog, false);
}
