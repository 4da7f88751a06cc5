#include "mainwindow.h"

#include "../logbook/rawrunfixture.h"
#include "aboutdialog.h"
#include "analysisdialog.h"
#include "analyzer.h"
#include "calibrationdialog.h"
#include "calibrationparams.h"
#include "calibrationtable.h"
#include "chargelinepeaks.h"
#include "connectiondialog.h"
#include "deviceclient.h"
#include "devicedialog.h"
#include "deviceipdialog.h"
#include "deviceipparams.h"
#include "deviceparams.h"
#include "digitizeremulator.h"
#include "eventlistdialog.h"
#include "executionstatus.h"
#include "formcheck.h"
#include "graphstatus.h"
#include "hist1dwidget.h"
#include "hist2dwidget.h"
#include "logbookform.h"
#include "loopbackports.h"
#include "measform.h"
#include "measparams.h"
#include "modalanswerer.h"
#include "nextmodal.h"
#include "optiondialog.h"
#include "params.h"
#include "paramskeys.h"
#include "runinfo.h"
#include "sharedobjects.h"
#include "storageparams.h"
#include "tempworkspace.h"
#include "testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimeEdit>
#include <QTimer>

#include <memory>

namespace {

const QString deviceWarning = "Can not connect to the digitizer. Please check \"IP Address\" and \"UDP "
                              "port\" on \"Connection\" dialog.";
const QString connectionFailure
    = "Can not connect to the digitizer. Please check \"IP Address\", \"UDP Port\" or network.";
constexpr int runTimeoutMs = 30000;

template<class T> T *child(QObject *parent, const QString &name)
{
    T *found = parent->findChild<T *>(name);
    if (!found)
        qFatal("no child %s", qPrintable(name));
    return found;
}

QAction *menuAction(QMainWindow *window, const QString &text)
{
    for (QAction *menu : window->menuBar()->actions()) {
        for (QAction *action : menu->menu()->actions())
            if (action->text() == text)
                return action;
    }
    qFatal("no menu entry %s", qPrintable(text));
    return nullptr;
}

// Counts the events of one type that reach a widget.
class EventCounter : public QObject
{
public:
    EventCounter(QObject *watched, QEvent::Type type, int *count) : m_type(type), m_count(count)
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++*m_count;
        return false;
    }

private:
    QEvent::Type m_type;
    int *m_count;
};

// Runs fn on the next modal window, which must be a message box.
void onNextMessageBox(std::function<void(QMessageBox *)> fn)
{
    onNextModal([fn](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY2(box, "the next modal window is no message box");
        fn(box);
    });
}

} // namespace

// The program as a whole: the window comes up the way the program starts,
// from the settings files of the per-user folder, and is driven through its
// menus and tabs. One window serves every test, as in one session of a user.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void startsWithoutDigitizer();
    void deviceMenuWarnsWithoutDigitizer_data();
    void deviceMenuWarnsWithoutDigitizer();
    void menusReuseTheirDialogs_data();
    void menusReuseTheirDialogs();
    void mainRoadAgainstEmulator();
    void logBookReplaysAndExportsTheRun();
    void spectrumAsTheReadmeShowsIt();
    void windowAndTabsReadable();
    void reloadedParametersReachTheForms();
    void newWorkspaceRelistsTheLogBook();
    void quittingDuringAnExportTellsTheUser();
    void closingMidRunEndsTheRun();
    void closeEndsTheRunWhateverHappens_data();
    void closeEndsTheRunWhateverHappens();
    void quittingSavesRunSettings();

private:
    template<class T> T *only()
    {
        const QList<T *> all = m_window->findChildren<T *>();
        if (all.size() != 1)
            qFatal("%lld objects of one kind", qint64(all.size()));
        return all.first();
    }
    QTabWidget *tabs() { return qobject_cast<QTabWidget *>(m_window->centralWidget()); }
    // The window shown again (a test before may have closed it), the
    // emulator as the connection target, storing and auto save on and a
    // calibration file of the run's own.
    void prepareRunAgainstEmulator(const QString &calibrationName);

    TempWorkspace m_workspace;
    DigitizerEmulator m_emulator;
    quint16 m_absentPort = 0;
    MainWindow *m_window = nullptr;
    std::unique_ptr<ModalAnswerer> m_startBoxes;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    QVERIFY(m_emulator.start());
    // As the README starts it.
    m_emulator.setSpectrum(1);
    m_emulator.setRate(500);
    m_absentPort = silentUdpPort();
    QVERIFY(m_absentPort != 0);

    // The settings an earlier session left: the workspace, and a digitizer
    // that is not there (on loopback, so nothing leaves this machine).
    {
        Params earlier;
        earlier.storageParams->baseDir = m_workspace.path();
        earlier.storageParams->enableStoring = true;
        earlier.storageParams->save(settingsFilePath(paramsKeys::paramsFile));
        earlier.targetIPParams->ip = QHostAddress(QHostAddress::LocalHost).toIPv4Address();
        earlier.targetIPParams->udpPort = m_absentPort;
        earlier.targetIPParams->tcpPort = m_absentPort;
        QVERIFY(earlier.saveRunParams(settingsFilePath(paramsKeys::runFile)));
        QVERIFY(earlier.saveAnalysisParams(false, QString()));
    }
    QFile::remove(settingsFilePath(measFormTexts::runInfoFile));

    m_startBoxes = std::make_unique<ModalAnswerer>();
    m_startBoxes->answerNext();
    m_window = new MainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestMainWindow::cleanupTestCase()
{
    delete m_window;
    m_emulator.stop();
    // The window leaves the program-wide objects to the end of the process;
    // here they go with the test.
    delete SharedObjects::graphStatus;
    delete SharedObjects::executionStatus;
    delete SharedObjects::analyzer;
    delete SharedObjects::deviceClient;
    delete SharedObjects::params;
    SharedObjects::graphStatus = nullptr;
    SharedObjects::executionStatus = nullptr;
    SharedObjects::analyzer = nullptr;
    SharedObjects::deviceClient = nullptr;
    SharedObjects::params = nullptr;
    SharedObjects::statusBar = nullptr;
}

void TestMainWindow::startsWithoutDigitizer()
{
    QTest::qWait(300);
    QVERIFY2(!m_startBoxes->answered(), qPrintable(m_startBoxes->text()));
    m_startBoxes.reset();

    QCOMPARE(m_window->windowTitle(), QString("Tarvel Veruzoz"));
    QStringList menus;
    for (QAction *menu : m_window->menuBar()->actions())
        menus << menu->text();
    QCOMPARE(menus, QStringList({ "About", "Options", "Connection", "Device", "Calibration" }));
    QStringList deviceEntries;
    for (QAction *action : m_window->menuBar()->actions().at(3)->menu()->actions())
        deviceEntries << action->text();
    QCOMPARE(deviceEntries, QStringList({ "Trigger and Sampling Rate...", "Startup Parameter..." }));

    QVERIFY(tabs());
    QCOMPARE(tabs()->count(), 2);
    QCOMPARE(tabs()->tabText(0), QString("Measurement"));
    QCOMPARE(tabs()->tabText(1), QString("Log Book"));
    QCOMPARE(tabs()->widget(0), only<MeasForm>());
    QCOMPARE(tabs()->widget(1), only<LogBookForm>());
    QCOMPARE(tabs()->currentIndex(), 0);

    // The singletons exist, with their starting states, and the status bar
    // is the window's.
    QVERIFY(SharedObjects::params && SharedObjects::deviceClient && SharedObjects::analyzer);
    QCOMPARE(SharedObjects::executionStatus->status(), QString("Idle"));
    QCOMPARE(SharedObjects::graphStatus->status(), QString("No Data"));
    QCOMPARE(SharedObjects::statusBar, m_window->statusBar());
    QCOMPARE(SharedObjects::params->storageParams->baseDir, m_workspace.path());

    // The start-up read's outcome went to the connection dialog.
    auto *connection = only<ConnectionDialog>();
    QVERIFY(!connection->isVisible());
    QCOMPARE(child<QTextBrowser>(connection, "textBrowser_deviceInfo")->toPlainText(), connectionFailure);
}

void TestMainWindow::deviceMenuWarnsWithoutDigitizer_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("trigger and sampling rate") << "Trigger and Sampling Rate...";
    QTest::newRow("startup parameter") << "Startup Parameter...";
}

void TestMainWindow::deviceMenuWarnsWithoutDigitizer()
{
    QFETCH(QString, entry);
    ModalAnswerer answerer;
    for (int attempt = 0; attempt < 2; ++attempt) {
        answerer.answerNext("OK");
        menuAction(m_window, entry)->trigger();
        QCOMPARE(answerer.count(), attempt + 1);
        QCOMPARE(answerer.title(), QString("warning"));
        QCOMPARE(answerer.text(), deviceWarning);
        QVERIFY(!only<DeviceDialog>()->isVisible());
        QVERIFY(!only<DeviceIpDialog>()->isVisible());
    }
}

void TestMainWindow::menusReuseTheirDialogs_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("dialogClass");
    QTest::addColumn<bool>("keepsSize");
    QTest::newRow("connection") << "Connection..."
                                << "ConnectionDialog" << false;
    QTest::newRow("options") << "Options..."
                             << "OptionDialog" << false;
    QTest::newRow("calibration") << "Calibration File Creation..."
                                 << "CalibrationDialog" << false;
    QTest::newRow("about") << "About Tarvel Veruzoz..."
                           << "AboutDialog" << true;
}

void TestMainWindow::menusReuseTheirDialogs()
{
    QFETCH(QString, entry);
    QFETCH(QString, dialogClass);
    QFETCH(bool, keepsSize);

    QList<QDialog *> dialogs;
    for (QDialog *d : m_window->findChildren<QDialog *>(Qt::FindDirectChildrenOnly))
        if (dialogClass == d->metaObject()->className())
            dialogs << d;
    QCOMPARE(dialogs.size(), 1);
    QDialog *dialog = dialogs.first();

    QAction *action = menuAction(m_window, entry);
    action->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // Chosen again while open: the same dialog, its size as the user left it.
    const QSize enlarged = dialog->size() + QSize(40, 30);
    dialog->resize(enlarged);
    action->trigger();
    QCOMPARE(dialog->size(), enlarged);
    QCOMPARE(m_window->findChildren<QDialog *>().count(dialog), 1);

    // Closed and opened again: fitted to its contents, except the about box.
    dialog->close();
    action->trigger();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->size() == enlarged, keepsSize);
    dialog->close();
    QVERIFY(!QApplication::activeModalWidget());
}

void TestMainWindow::mainRoadAgainstEmulator()
{
    // Connection: the emulator's address and ports, then Connect.
    menuAction(m_window, "Connection...")->trigger();
    auto *connection = only<ConnectionDialog>();
    QVERIFY(QTest::qWaitForWindowExposed(connection));
    const QList<int> address { 127, 0, 0, 1 };
    const QStringList fields { "0xff000000", "0x00ff0000", "0x0000ff00", "0x000000ff" };
    for (int i = 0; i < 4; ++i)
        child<QSpinBox>(connection, "spinBox_ip" + fields[i])->setValue(address[i]);
    child<QSpinBox>(connection, "spinBox_udpPort")->setValue(m_emulator.udpPort());
    child<QSpinBox>(connection, "spinBox_tcpPort")->setValue(m_emulator.tcpPort());
    ModalAnswerer answerer;
    answerer.answerNext("Apply");
    QTest::mouseClick(child<QPushButton>(connection, "pushButton_connect"), Qt::LeftButton);
    QCOMPARE(answerer.count(), 1);
    auto *info = child<QTextBrowser>(connection, "textBrowser_deviceInfo");
    QTRY_VERIFY2_WITH_TIMEOUT(info->toPlainText().contains("Vellinet"), qPrintable(info->toPlainText()),
                              runTimeoutMs);
    QCOMPARE(SharedObjects::params->targetIPParams->udpPort, m_emulator.udpPort());
    connection->close();

    // The device menu now reads the digitizer and opens its dialog.
    menuAction(m_window, "Trigger and Sampling Rate...")->trigger();
    auto *deviceDialog = only<DeviceDialog>();
    QVERIFY(QTest::qWaitForWindowExposed(deviceDialog));
    deviceDialog->reject();

    // A calibration file from the digitizer's own events, made the
    // measurement's.
    menuAction(m_window, "Calibration File Creation...")->trigger();
    auto *calibration = only<CalibrationDialog>();
    QVERIFY(QTest::qWaitForWindowExposed(calibration));
    child<QSpinBox>(calibration, "spinBox_eventCount")->setValue(1000);
    const QString calibrationFile = m_workspace.filePath("calibration/emulator.clb2");
    QString completion;
    // Armed in the order the boxes come: the start question, then the
    // completion.
    answerer.answerNext("Start");
    onNextMessageBox([&completion, calibrationFile](QMessageBox *box) {
        completion = box->text();
        graphtest::answerSaveDialog(calibrationFile);
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(child<QPushButton>(calibration, "pushButton_createData"), Qt::LeftButton);
    QCOMPARE(answerer.count(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(completion, QString("Completed. Please input path of the file to save."),
                              runTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(SharedObjects::params->measCalibrationParams->calibrationFile, calibrationFile,
                              runTimeoutMs);
    QVERIFY(QFileInfo::exists(calibrationFile));
    QCOMPARE(SharedObjects::executionStatus->status(), QString("Idle"));
    calibration->close();

    // A run of two seconds with the charge and the charge-voltage windows open.
    auto *meas = only<MeasForm>();
    child<QSpinBox>(meas, "spinBox_runNo")->setValue(7);
    child<QLineEdit>(meas, "lineEdit_runTitle")->setText("First light");
    auto *trigger = child<QComboBox>(meas, "comboBox_stopTrigger");
    trigger->setCurrentIndex(trigger->findText("Duration"));
    child<QSpinBox>(meas, "spinBox_durationHour")->setValue(0);
    child<QTimeEdit>(meas, "timeEdit_durationMin")->setTime(QTime(0, 0, 0));
    child<QTimeEdit>(meas, "timeEdit_durationSec")->setTime(QTime(0, 0, 2));

    // A message stays in the status bar for a while only, and a busy machine
    // may take longer than that to finish the run.
    QSignalSpy messages(m_window->statusBar(), &QStatusBar::messageChanged);
    QTest::mouseClick(child<QPushButton>(meas, "pushButton_start"), Qt::LeftButton);
    QCOMPARE(SharedObjects::executionStatus->status(), QString("Running"));
    QCOMPARE(SharedObjects::graphStatus->status(), QString("Measurement"));
    QCOMPARE(m_window->statusBar()->currentMessage(), QString("Measurement started."));
    QTest::mouseClick(child<QPushButton>(meas, "pushButton_charge"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(meas, "pushButton_graphQV"), Qt::LeftButton);
    auto *charge = meas->findChild<Hist1DWidget *>();
    auto *chargeVoltage = meas->findChild<Hist2DWidget *>();
    QVERIFY(charge && chargeVoltage);
    // The windows fill on their own timers (on a busy machine the short run
    // may be over before their first refresh).
    QTRY_VERIFY_WITH_TIMEOUT(charge->getMaxValue() > 0, runTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(SharedObjects::executionStatus->status(), QString("Idle"), runTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        [chargeVoltage] {
            QList<QList<double>> rows;
            chargeVoltage->getData(rows);
            for (const QList<double> &row : rows)
                for (double v : row)
                    if (v > 0)
                        return true;
            return false;
        }(),
        runTimeoutMs);
    QStringList shown;
    for (const QList<QVariant> &message : messages)
        shown << message.at(0).toString();
    QVERIFY2(shown.contains("Measurement finished."), qPrintable(shown.join(" | ")));
    QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(meas, "pushButton_start")->isEnabled(), runTimeoutMs);
    QVERIFY(!m_emulator.isAcquiring());

    // The log book lists the run since its start; chosen, it shows what
    // the run's files say.
    tabs()->setCurrentIndex(1);
    auto *logBook = only<LogBookForm>();
    auto *runs = child<QTableWidget>(logBook, "tableWidget_runList");
    const QString today = QDate::currentDate().toString("yyyyMMdd");
    int row = -1;
    for (int r = 0; r < runs->rowCount(); ++r)
        if (runs->item(r, 0)->text() == today && runs->item(r, 1)->text() == "7")
            row = r;
    QVERIFY(row >= 0);
    QCOMPARE(runs->item(row, 2)->text(), QString("First light"));
    runs->selectRow(row);

    RunInfo run(7, QDate::currentDate());
    QVERIFY(run.loadInformation());
    QVERIFY(run.eventCount() > 0);
    QVERIFY(run.begin().msecsTo(run.end()) >= 2000);
    QCOMPARE(child<QLineEdit>(logBook, "lineEdit_eventCount")->text(), QString::number(run.eventCount()));
    QCOMPARE(child<QLineEdit>(logBook, "lineEdit_runTitle")->text(), QString("First light"));
    QVERIFY(child<QTableWidget>(logBook, "tableWidget_runParam")->rowCount() > 0);
    QVERIFY(QFileInfo::exists(run.parameterPath()));
    QVERIFY(QFileInfo::exists(run.analysisParameterPath()));
    qint64 rawBytes = 0;
    for (int index : run.rawFileIndices())
        rawBytes += QFileInfo(run.rawFilePath(index)).size();
    QCOMPARE(rawBytes, run.eventCount() * eventRecordSize);
    tabs()->setCurrentIndex(0);
}

// The log book's road after the run: the analysis parameters the run was
// taken with (the program's defaults), its raw data replayed, its events
// listed, one pulse shown and every event exported as CSV.
void TestMainWindow::logBookReplaysAndExportsTheRun()
{
    tabs()->setCurrentIndex(1);
    auto *logBook = only<LogBookForm>();
    // The main road's run 7, chosen with a click.
    auto *runs = child<QTableWidget>(logBook, "tableWidget_runList");
    QTableWidgetItem *number = nullptr;
    for (QTableWidgetItem *item : runs->findItems("7", Qt::MatchExactly)) {
        if (item->column() == 1
            && runs->item(item->row(), 0)->text() == QDate::currentDate().toString("yyyyMMdd"))
            number = item;
    }
    QVERIFY(number);
    QTest::mouseClick(runs->viewport(), Qt::LeftButton, {}, runs->visualItemRect(number).center());
    QVERIFY(number->isSelected());
    const auto click = [](QWidget *parent, const char *name) {
        auto *button = child<QPushButton>(parent, name);
        QVERIFY2(button->isEnabled(), name);
        QTest::mouseClick(button, Qt::LeftButton);
    };
    RunInfo run(7, QDate::currentDate());
    QVERIFY(run.loadInformation());

    ModalAnswerer none;
    none.answerNext("OK", 200);
    click(logBook, "pushButton_loadAnalysis");
    QVERIFY(!none.answered());
    QCOMPARE(m_window->statusBar()->currentMessage(), QString("Successfully loaded."));
    QCOMPARE(SharedObjects::params->verCalibrationParams->calibrationFile,
             m_workspace.filePath("calibration/emulator.clb2"));
    // Taken as the log book's dialog shows it, and shown there.
    QCOMPARE(SharedObjects::params->verPeakBinParams->timeMax, paramsKeys::timeUpperLimit);
    QCOMPARE(QDir::fromNativeSeparators(
                 child<QTextEdit>(logBook->findChild<AnalysisDialog *>(), "textEdit_calibrationFile")
                     ->toPlainText()),
             m_workspace.filePath("calibration/emulator.clb2"));

    click(logBook, "pushButton_load");
    QTRY_COMPARE_WITH_TIMEOUT(SharedObjects::graphStatus->status(), QString("Raw Data File"), runTimeoutMs);
    QCOMPARE(child<QProgressBar>(logBook, "progressBar")->value(), 100);
    QCOMPARE(SharedObjects::analyzer->analyzedEventCount(), run.eventCount());
    click(logBook, "pushButton_runCharge");
    auto *charge = logBook->findChild<Hist1DWidget *>();
    QVERIFY(charge && charge->getMaxValue() > 0);

    click(logBook, "pushButton_eventList");
    auto *list = logBook->findChild<EventListDialog *>();
    QVERIFY(list && list->isVisible());
    click(list, "pushButton_updateList");
    const QString found = QString("%1 events are found.").arg(run.eventCount());
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(list, "label_filteredEvents")->text(), found, runTimeoutMs);
    const int windows = SharedObjects::analyzer->openGraphDialogCount();
    child<QTableWidget>(list, "tableWidget_pulse")->selectRow(0);
    click(list, "pushButton_showPulse");
    QCOMPARE(SharedObjects::analyzer->openGraphDialogCount(), windows + 1);

    child<QTabWidget>(list, "tabWidget_event")->setCurrentIndex(1);
    child<QLineEdit>(list, "lineEdit")->setText("first-light");
    click(list, "pushButton_export");
    QTRY_COMPARE_WITH_TIMEOUT(child<QProgressBar>(list, "progressBar_csv")->value(), 100, runTimeoutMs);
    QTRY_VERIFY(child<QPushButton>(list, "pushButton_export")->isEnabled());
    // A file holds as many events as its size allows; how many the run has
    // depends on how busy the machine was, so the rest may be in a second.
    const QDir exported(m_workspace.filePath("event_csv/first-light"));
    const QStringList csvFiles = exported.entryList({ "voltage_*.csv" });
    QVERIFY(csvFiles.contains("voltage_0.csv"));
    qint64 lines = 0;
    for (const QString &name : csvFiles) {
        QFile csv(exported.filePath(name));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        lines += csv.readAll().count('\n');
    }
    QCOMPARE(lines, run.eventCount());
    click(list, "pushButton_close");
    QVERIFY(!list->isVisible());
    tabs()->setCurrentIndex(0);
}

// The README's analysis parameters for the emulator, typed into the
// measurement's dialog, then a run: the charge window's peak search finds
// the spectrum's two lines.
void TestMainWindow::spectrumAsTheReadmeShowsIt()
{
    auto *meas = only<MeasForm>();
    QTest::mouseClick(child<QPushButton>(meas, "pushButton_analysis"), Qt::LeftButton);
    AnalysisDialog *analysis = meas->analysisDialog;
    QVERIFY(QTest::qWaitForWindowExposed(analysis));
    for (int ch = 1; ch <= 8; ++ch)
        child<QDoubleSpinBox>(analysis, QString("doubleSpinBox_threshold_%1").arg(ch))->setValue(5);
    const QList<std::pair<QString, double>> bins {
        { "doubleSpinBox_fromCharge", 0 },    { "doubleSpinBox_toCharge", 30 },
        { "doubleSpinBox_chargeWidth", 0.5 }, { "doubleSpinBox_fromVoltage", 0 },
        { "doubleSpinBox_toVoltage", 250 },   { "doubleSpinBox_voltageWidth", 2 }
    };
    for (const auto &[name, value] : bins)
        child<QDoubleSpinBox>(analysis, name)->setValue(value);
    child<QSpinBox>(analysis, "spinBox_fromTime")->setValue(0);
    child<QSpinBox>(analysis, "spinBox_toTime")->setValue(100);
    child<QSpinBox>(analysis, "spinBox_timeWidth")->setValue(1);
    QTest::mouseClick(child<QDialogButtonBox>(analysis, "buttonBox")->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
    QVERIFY(!analysis->isVisible());
    QVERIFY(*SharedObjects::params->measPeakBinParams == chargelinepeaks::analysisParams());

    // The README's ten seconds give some 5000 events; how many come in a
    // given time here depends on the machine, so the run stops at a count.
    child<QSpinBox>(meas, "spinBox_runNo")->setValue(8);
    auto *trigger = child<QComboBox>(meas, "comboBox_stopTrigger");
    trigger->setCurrentIndex(trigger->findText("Peaks of Reference Ch."));
    child<QSpinBox>(meas, "spinBox_referencePulse")->setValue(2500);
    QTest::mouseClick(child<QPushButton>(meas, "pushButton_start"), Qt::LeftButton);
    QCOMPARE(SharedObjects::executionStatus->status(), QString("Running"));
    QTRY_VERIFY2_WITH_TIMEOUT(SharedObjects::executionStatus->status() == "Idle",
                              "the run's end at 2500 peaks of channel 0", 120000);
    const qint64 pulses = SharedObjects::analyzer->peakCount(0);
    QVERIFY(pulses >= 2500);

    const QList<Hist1DWidget *> before = meas->findChildren<Hist1DWidget *>();
    QTest::mouseClick(child<QPushButton>(meas, "pushButton_charge"), Qt::LeftButton);
    Hist1DWidget *graph = nullptr;
    for (Hist1DWidget *w : meas->findChildren<Hist1DWidget *>())
        if (!before.contains(w))
            graph = w;
    QVERIFY(graph);
    QTRY_VERIFY2(graph->getMaxValue() > 0, "the charge window's data");
    const QString wrong = chargelinepeaks::checkChargeWindow(graph, pulses, 0.2);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY(formcheck::saveShot(graph->window(), "readme_charge_spectrum"));
}

void TestMainWindow::windowAndTabsReadable()
{
    // The measurement form needs more height than the window's designed
    // size leaves it; the window grows to fit rather than cut it off.
    QCOMPARE(m_window->width(), 729);
    QCOMPARE(m_window->height(), qMax(536, m_window->minimumSizeHint().height()));
    for (int tab = 0; tab < 2; ++tab) {
        tabs()->setCurrentIndex(tab);
        QWidget *page = tabs()->widget(tab);
        QVERIFY2(formcheck::clippedWidgets(page).isEmpty(),
                 qPrintable(formcheck::clippedWidgets(page).join(", ")));
        QVERIFY(formcheck::saveShot(m_window, tab == 0 ? "mainwindow_measurement" : "mainwindow_logbook"));
    }
    tabs()->setCurrentIndex(0);
}

// What the log book brings back from a stored run reaches every form that
// shows those values, hidden or not.
void TestMainWindow::reloadedParametersReachTheForms()
{
    const QString runFile = m_workspace.filePath("stored/run.json");
    const QString measFile = m_workspace.filePath("stored/meas.json");
    const QString verFile = m_workspace.filePath("stored/ver.json");
    const QString measCalibration = m_workspace.filePath("calibration/emulator.clb2");
    const QString verCalibration = m_workspace.filePath("calibration/copy.clb2");
    m_workspace.mkdir("stored");
    QVERIFY(QFile::copy(measCalibration, verCalibration));
    {
        Params stored;
        stored.targetIPParams->ip = QHostAddress(QHostAddress::LocalHost).toIPv4Address();
        stored.targetIPParams->udpPort = m_emulator.udpPort();
        stored.targetIPParams->tcpPort = 2400;
        stored.measParams->stopTrigger = stopTriggerNames::totalPeaks;
        stored.deviceParams->setTriggerDelay(128);
        stored.deviceParams->setSamplingRateIndex(3);
        QVERIFY(stored.saveRunParams(runFile));
        // A stored binning is one the analysis dialog accepted: the record's
        // default time maximum lies above what a file may hold.
        stored.measPeakBinParams->timeMax = paramsKeys::timeUpperLimit;
        stored.measCalibrationParams->calibrationFile = measCalibration;
        QVERIFY(stored.saveAnalysisParams(false, measFile));
        *stored.verPeakBinParams = *stored.measPeakBinParams;
        stored.verCalibrationParams->calibrationFile = verCalibration;
        QVERIFY(stored.saveAnalysisParams(true, verFile));
    }

    Params *params = SharedObjects::params;
    QVERIFY(params->loadRunParams(runFile, true, true, true));
    QVERIFY(params->loadAnalysisParams(false, measFile, true, true));
    QVERIFY(params->loadAnalysisParams(true, verFile, true, true));

    QCOMPARE(child<QSpinBox>(only<ConnectionDialog>(), "spinBox_tcpPort")->value(), 2400);
    QCOMPARE(child<QComboBox>(only<MeasForm>(), "comboBox_stopTrigger")->currentText(),
             QString("Total Peaks"));
    auto *deviceDialog = only<DeviceDialog>();
    QCOMPARE(child<QComboBox>(deviceDialog, "comboBox_samplingRate")->currentIndex(), 3);
    QCOMPARE(child<QDoubleSpinBox>(deviceDialog, "doubleSpinBox_triggerDelay")->value(), 128.0);
    const auto shownCalibration = [](QWidget *form) {
        return child<QTextEdit>(form->findChild<AnalysisDialog *>(), "textEdit_calibrationFile")
            ->toPlainText();
    };
    QCOMPARE(QDir::fromNativeSeparators(shownCalibration(only<MeasForm>())), measCalibration);
    QCOMPARE(QDir::fromNativeSeparators(shownCalibration(only<LogBookForm>())), verCalibration);
}

// Other options list the other workspace's runs at once.
void TestMainWindow::newWorkspaceRelistsTheLogBook()
{
    auto *runs = child<QTableWidget>(only<LogBookForm>(), "tableWidget_runList");
    QVERIFY(runs->rowCount() > 0);
    TempWorkspace empty;
    menuAction(m_window, "Options...")->trigger();
    auto *options = only<OptionDialog>();
    QVERIFY(QTest::qWaitForWindowExposed(options));
    child<QTextEdit>(options, "textEdit_baseDir")->setPlainText(empty.path());
    QTest::mouseClick(child<QDialogButtonBox>(options, "buttonBox")->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
    QVERIFY(!options->isVisible());
    QCOMPARE(runs->rowCount(), 0);
    QCOMPARE(m_window->statusBar()->currentMessage(), QString("Changed options."));
}

// The event list's "Close" only hides it and its export runs on; closing the
// window then cancels the export, whose files go, and says so.
void TestMainWindow::quittingDuringAnExportTellsTheUser()
{
    Params *params = SharedObjects::params;
    params->storageParams->baseDir = m_workspace.path();
    CalibrationTable zero;
    zero.allocate();
    QVERIFY(QDir().mkpath(m_workspace.filePath("calibration")));
    QVERIFY(zero.save(m_workspace.filePath("calibration/zero.clb2")));
    params->verCalibrationParams->calibrationFile = m_workspace.filePath("calibration/zero.clb2");
    const QDate day(2024, 5, 6);
    RunInfo slow(11, day);
    slow.makeRunDir();
    QVERIFY(slow.saveInformation());
    QVERIFY(writeOneRecordFiles(slow, 1, 400));

    tabs()->setCurrentIndex(1);
    auto *logBook = only<LogBookForm>();
    logBook->updateRunList();
    auto *runs = child<QTableWidget>(logBook, "tableWidget_runList");
    int row = -1;
    for (int r = 0; r < runs->rowCount(); ++r)
        if (runs->item(r, 0)->text() == "20240506" && runs->item(r, 1)->text() == "11")
            row = r;
    QVERIFY(row >= 0);
    runs->selectRow(row);
    QTest::mouseClick(child<QPushButton>(logBook, "pushButton_eventList"), Qt::LeftButton);
    auto *list = logBook->findChild<EventListDialog *>();
    QVERIFY(list && list->isVisible());
    QTest::mouseClick(child<QPushButton>(list, "pushButton_updateList"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(list, "label_filteredEvents")->text(),
                              QString("400 events are found."), runTimeoutMs);
    QTRY_VERIFY(child<QPushButton>(list, "pushButton_updateList")->isEnabled());
    child<QLineEdit>(list, "lineEdit")->setText("at quit");
    child<QSpinBox>(list, "spinBox_size")->setValue(1);
    QTest::mouseClick(child<QPushButton>(list, "pushButton_export"), Qt::LeftButton);
    const QString folder = params->storageParams->eventCsvDirectory() + "at quit";
    QTRY_VERIFY(!QDir(folder).entryList({ "voltage_*.csv" }).isEmpty());
    QTest::mouseClick(child<QPushButton>(list, "pushButton_close"), Qt::LeftButton);
    QVERIFY(!list->isVisible());

    ModalAnswerer answerer;
    answerer.answerNext("OK");
    QVERIFY(m_window->close());
    QVERIFY(answerer.answered());
    QCOMPARE(answerer.title(), QString("warning"));
    QCOMPARE(answerer.text(),
             "Quitting cancelled the CSV export to " + QDir::toNativeSeparators(folder)
                 + "; its files were removed.");
    QCOMPARE(QDir(folder).entryList({ "voltage_*.csv" }), QStringList());
}

// Closing the window during a run ends the run as Stop would and records it
// whole before the window goes; the next session offers the next number.
void TestMainWindow::closingMidRunEndsTheRun()
{
    Params *params = SharedObjects::params;
    params->storageParams->baseDir = m_workspace.path();
    params->storageParams->enableStoring = true;
    params->storageParams->autoSaveHistogram = true;
    // The port the next test expects to be saved comes back however this ends.
    const auto restorePort = qScopeGuard(
        [params, port = params->targetIPParams->tcpPort] { params->targetIPParams->tcpPort = port; });
    params->targetIPParams->udpPort = m_emulator.udpPort();
    params->targetIPParams->tcpPort = m_emulator.tcpPort();
    // A calibration of its own, so that the run does not rest on the steps
    // before; the counts checked here do not depend on it.
    CalibrationTable zero;
    zero.allocate();
    QVERIFY(QDir().mkpath(m_workspace.filePath("calibration")));
    QVERIFY(zero.save(m_workspace.filePath("calibration/close.clb2")));
    params->measCalibrationParams->calibrationFile = m_workspace.filePath("calibration/close.clb2");
    // The test goes on after the last window has closed; the window the
    // test before closed comes back first.
    QApplication::setQuitOnLastWindowClosed(false);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    tabs()->setCurrentIndex(0);
    auto *meas = only<MeasForm>();
    auto *trigger = child<QComboBox>(meas, "comboBox_stopTrigger");
    trigger->setCurrentIndex(trigger->findText("Manual"));
    child<QCheckBox>(meas, "checkBox_repeat")->setChecked(true);
    child<QSpinBox>(meas, "spinBox_runNo")->setValue(20);

    QSignalSpy started(meas, &MeasForm::measurementStarted);
    // None is expected; one that comes fails the test instead of holding it.
    ModalAnswerer unexpected;
    unexpected.answerNext(QString(), runTimeoutMs);
    QTest::mouseClick(child<QPushButton>(meas, "pushButton_start"), Qt::LeftButton);
    QCOMPARE(SharedObjects::executionStatus->status(), QString("Running"));
    QTRY_VERIFY_WITH_TIMEOUT(SharedObjects::deviceClient->eventCount >= 20, runTimeoutMs);
    QTest::qWait(1100); // an end time apart from the begin, in the file's whole seconds
    QVERIFY(!m_window->close());
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), runTimeoutMs);

    QVERIFY2(!unexpected.answered(), qPrintable(unexpected.title() + ": " + unexpected.text()));
    QCOMPARE(SharedObjects::executionStatus->status(), QString("Idle"));
    QVERIFY(!m_emulator.isAcquiring());
    RunInfo run(20, QDate::currentDate());
    QVERIFY(run.loadInformation());
    QVERIFY(run.eventCount() >= 20);
    QVERIFY(run.begin().secsTo(run.end()) >= 1);
    qint64 rawBytes = 0;
    for (int index : run.rawFileIndices())
        rawBytes += QFileInfo(run.rawFilePath(index)).size();
    QCOMPARE(rawBytes, run.eventCount() * eventRecordSize);
    QCOMPARE(run.relatedHistogramCount(), 1);
    // The chain ended, the choice of Repeat stays for the next session.
    QCOMPARE(started.size(), 1);
    QVERIFY(params->measParams->repeat);
    MeasForm nextSession;
    QCOMPARE(child<QSpinBox>(&nextSession, "spinBox_runNo")->value(), 21);
}

void TestMainWindow::prepareRunAgainstEmulator(const QString &calibrationName)
{
    Params *params = SharedObjects::params;
    params->storageParams->baseDir = m_workspace.path();
    params->storageParams->enableStoring = true;
    params->storageParams->autoSaveHistogram = true;
    params->targetIPParams->udpPort = m_emulator.udpPort();
    params->targetIPParams->tcpPort = m_emulator.tcpPort();
    CalibrationTable zero;
    zero.allocate();
    QVERIFY(QDir().mkpath(m_workspace.filePath("calibration")));
    const QString path = m_workspace.filePath("calibration/" + calibrationName + ".clb2");
    QVERIFY(zero.save(path));
    params->measCalibrationParams->calibrationFile = path;
    QApplication::setQuitOnLastWindowClosed(false);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    tabs()->setCurrentIndex(0);
}

void TestMainWindow::closeEndsTheRunWhateverHappens_data()
{
    QTest::addColumn<QString>("happening");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("box"); // the one box the close meets, if any
    const QString wrongIp = "warning|wrong IP address or UDP port.";
    QTest::newRow("stop refused") << "stop refused" << false << 30 << wrongIp;
    QTest::newRow("stop refused, Repeat ticked") << "stop refused" << true << 32 << wrongIp;
    QTest::newRow("stop unanswered, Repeat ticked") << "stop unanswered" << true << 34 << wrongIp;
    QTest::newRow("start unanswered") << "start unanswered" << false << 36 << QString();
    QTest::newRow("start unanswered, Repeat ticked") << "start unanswered" << true << 38 << QString();
    QTest::newRow("box inside the finish")
        << "next-run file" << true << 40
        << "warning|could not open " + settingsFilePath(measFormTexts::runInfoFile);
}

// A close ends the run and closes the window, whatever the digitizer says
// to the stop or the start, and when a box opens on the way: the window
// stays up while a box is open, closes once after the last one is answered,
// and no further run starts.
void TestMainWindow::closeEndsTheRunWhateverHappens()
{
    QFETCH(QString, happening);
    QFETCH(bool, repeat);
    QFETCH(int, number);
    QFETCH(QString, box);
    Params *params = SharedObjects::params;
    // The port the last test expects to be saved comes back however this ends.
    const auto restorePort = qScopeGuard(
        [params, port = params->targetIPParams->tcpPort] { params->targetIPParams->tcpPort = port; });
    prepareRunAgainstEmulator("close-" + happening);
    const auto noFaults = qScopeGuard([this] {
        m_emulator.clearFaults();
        m_emulator.setAcquiring(false);
    });
    const QString runInfoPath = settingsFilePath(measFormTexts::runInfoFile);
    const auto writableRunInfo = qScopeGuard([runInfoPath] { QDir(runInfoPath).removeRecursively(); });
    auto *meas = only<MeasForm>();
    auto *trigger = child<QComboBox>(meas, "comboBox_stopTrigger");
    trigger->setCurrentIndex(trigger->findText("Manual"));
    child<QCheckBox>(meas, "checkBox_repeat")->setChecked(repeat);
    child<QSpinBox>(meas, "spinBox_runNo")->setValue(number);
    DeviceClient *client = SharedObjects::deviceClient;
    m_emulator.clearRequests();

    int hides = 0;
    EventCounter hidden(m_window, QEvent::Hide, &hides);
    QStringList boxes;
    bool upWhileBoxOpen = true;
    QSignalSpy started(meas, &MeasForm::measurementStarted);
    // Every box the test did not ask for is answered and recorded, so that a
    // wrong one fails the test instead of holding it. Each is held open until
    // the run has ended inside its loop (or for the run's time at most), so
    // that what the end sets off (the window's close, or Repeat's next run)
    // meets an open box; the window is looked at once it has had the time to
    // look for open boxes.
    QPointer<QMessageBox> openBox;
    QElapsedTimer openFor;
    QElapsedTimer endedFor;
    std::function<void(QWidget *)> answer = [&](QWidget *w) {
        auto *message = qobject_cast<QMessageBox *>(w);
        QVERIFY2(message, "the next modal window is no message box");
        boxes << message->windowTitle() + '|' + message->text();
        openBox = message;
        openFor.start();
        endedFor.invalidate();
    };
    QTimer answering;
    connect(&answering, &QTimer::timeout, this, [&] {
        if (!openBox)
            return;
        const bool ended = started.size() > 1
            || (SharedObjects::executionStatus->status() == QString("Idle") && !client->tcpThread);
        if (ended && !endedFor.isValid())
            endedFor.start();
        if (openFor.elapsed() < runTimeoutMs && (!ended || endedFor.elapsed() < 300))
            return;
        upWhileBoxOpen = upWhileBoxOpen && m_window->isVisible();
        QMessageBox *box = openBox;
        openBox = nullptr;
        onNextModal(answer);
        box->done(QMessageBox::Ok);
    });
    answering.start(20);
    onNextModal(answer);

    if (happening == "start unanswered")
        m_emulator.injectFaultAt(DigitizerEmulator::controlRegister, DigitizerEmulator::Fault::Drop, 3);
    QTest::mouseClick(child<QPushButton>(meas, "pushButton_start"), Qt::LeftButton);
    QCOMPARE(SharedObjects::executionStatus->status(), QString("Running"));
    if (happening == "start unanswered") {
        // The start command went out and its answer is awaited.
        QTRY_VERIFY_WITH_TIMEOUT(m_emulator.requests().size() > 0
                                     && quint8(m_emulator.requests().last().at(1)) == 0x80,
                                 runTimeoutMs);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(client->eventCount >= 20, runTimeoutMs);
    }
    if (happening == "stop refused")
        m_emulator.injectFaultAt(DigitizerEmulator::controlRegister, DigitizerEmulator::Fault::BusError, 1);
    else if (happening == "stop unanswered")
        m_emulator.injectFaultAt(DigitizerEmulator::controlRegister, DigitizerEmulator::Fault::Drop, 3);
    else if (happening == "next-run file")
        QVERIFY(QFile::remove(runInfoPath) && QDir().mkpath(runInfoPath));

    QVERIFY(!m_window->close());
    // The digitizer is silent to the start alone: the stop the close sends
    // (from the event loop, after this) is answered.
    if (happening == "start unanswered")
        m_emulator.clearFaults();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), runTimeoutMs);
    QTest::qWait(300);
    QCOMPARE(boxes, box.isEmpty() ? QStringList() : QStringList { box });
    QVERIFY(upWhileBoxOpen);
    QCOMPARE(hides, 1);
    QCOMPARE(started.size(), 1);
    QCOMPARE(SharedObjects::executionStatus->status(), QString("Idle"));
    QVERIFY(SharedObjects::analyzer->isFree());
    RunInfo run(number, QDate::currentDate());
    QVERIFY(run.loadInformation());
    qint64 rawBytes = 0;
    for (int index : run.rawFileIndices())
        rawBytes += QFileInfo(run.rawFilePath(index)).size();
    QCOMPARE(rawBytes, run.eventCount() * eventRecordSize);
    QCOMPARE(child<QSpinBox>(meas, "spinBox_runNo")->value(), number + 1);
    QCOMPARE(params->measParams->repeat, repeat);
    QVERIFY(!RunInfo(number + 1, QDate::currentDate()).runDirExists());
}

void TestMainWindow::quittingSavesRunSettings()
{
    SharedObjects::params->deviceParams->setTriggerDelay(64);
    SharedObjects::params->deviceParams->setSamplingRateIndex(2);
    QFile::remove(settingsFilePath(paramsKeys::runFile));
    delete m_window;
    m_window = nullptr;

    Params next;
    QCOMPARE(next.deviceParams->getTriggerDelay(), 64.0);
    QCOMPARE(next.deviceParams->getSamplingRateIndex(), 2);
    QCOMPARE(next.targetIPParams->udpPort, m_emulator.udpPort());
    QCOMPARE(next.targetIPParams->tcpPort, quint16(2400));
}

VZ_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
