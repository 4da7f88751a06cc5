/*
 * Drives a LogBookForm through Qt Test the way a user would, against run folders written into a
 * fresh temporary workspace for each test function, and checks what the form lists, shows, writes,
 * deletes and loads. Each test first writes its runs with makeRun and then builds a shown form
 * with makeForm, because the form reads the measurement directory when it is built; folders made
 * later appear only after an update. Selections go through clickRow and the selection-mode radio
 * buttons. Modal boxes are answered by ModalAnswerer or onNextModal, and results are read back
 * from the run table and from the files on disk. Objects the form reaches through SharedObjects
 * are published before the form exists and cleared in cleanup() or a scope guard, so no test
 * leaves a pointer to a destroyed object.
 */
#include "logbookform.h"

#include "../analysis/analyzerfixture.h"
#include "analyzer.h"
#include "calibrationparams.h"
#include "calibrationtable.h"
#include "deviceclient.h"
#include "deviceipparams.h"
#include "deviceparams.h"
#include "digitizeremulator.h"
#include "eventlistdialog.h"
#include "executionstatus.h"
#include "rawrunfixture.h"
#include "replayfixture.h"

#include "analysisdialog.h"
#include "formcheck.h"
#include "graphstatus.h"
#include "histogramsinfo.h"
#include "modalanswerer.h"
#include "nextmodal.h"
#include "params.h"
#include "paramskeys.h"
#include "paramsworkspace.h"
#include "peakbinparams.h"
#include "requiredchild.h"
#include "runinfo.h"
#include "sharedobjects.h"
#include "storageparams.h"
#include "testmain.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>

#include <memory>

namespace {

// Two consecutive days used as run dates. The list sorts by date before number, so every run of
// the first day comes ahead of any run of the second day, whatever its number.
const QDate day1(2024, 1, 1);
const QDate day2(2024, 1, 2);

using RunKeys = QList<QPair<QDate, int>>;

} // namespace

// As a QObject with Q_OBJECT, its private slots run as Qt Test functions. Each slot ending in
// _data fills the rows that the slot of the same name without the suffix fetches with QFETCH, and
// it runs once per row.
class TestLogBookForm : public QObject, public ParamsWorkspace
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void listsRunsInOrderAndSkipsOtherFolders();
    void missingInformationFileWarnsOnce();
    void progressValues_data();
    void progressValues();
    void filters_data();
    void filters();
    void poolRefreshShowsListAndWarningsOnGuiThread();
    void runPagesShowLastRunAndFirstParameters();
    void parameterCells_data();
    void parameterCells();
    void deselectingAllEmptiesPages();
    void editButtonsFollowTexts();
    void applyWritesEverySelectedRun_data();
    void applyWritesEverySelectedRun();
    void applyReselectsByRunNotByRow();
    void applyDropsRunLeavingTheFilter();
    void folderNameNamesTheRun();
    void deleteAsksAndRemovesOnlyChosenRun_data();
    void deleteAsksAndRemovesOnlyChosenRun();
    void singleModeKeepsCurrentRow();
    void selectionResetsReplayedGraphStatus_data();
    void selectionResetsReplayedGraphStatus();
    void unwiredControlsAreOff();
    void editShowsLogBookParametersAndStoresThem();
    void formFitsDesignedSize();
    void graphButtonsFollowGraphStatus_data();
    void graphButtonsFollowGraphStatus();
    void graphWindowsStopAtTheLimit();
    void runParametersAreCheckedBeforeTheDigitizer_data();
    void runParametersAreCheckedBeforeTheDigitizer();
    void runParametersNeedARun();
    void eventListOpensForSelectedRunsAndReplacesTheOldOne();
    void oldEventListGoesBeforeTheAnalyserIsSetUp();
    void replacingAListDuringItsExportTellsTheUser();
    void hiddenSearchKeepsTheAnalyser();
    void runAnalysisParametersAreTakenAsTheDialogShowsThem_data();
    void runAnalysisParametersAreTakenAsTheDialogShowsThem();
    void setParametersAreTaken_data();
    void setParametersAreTaken();

private:
    // A run folder with its information file (and a parameter file when given).
    void makeRun(QDate date, int number, const QString &title, const QJsonObject &parameters = {});
    // Builds the path as the measurement directory, the date as yyyyMMdd, an underscore and the
    // number with no padding. Run 7 of a day is therefore "<date>_7", never "<date>_007", which
    // missingInformationFileWarnsOnce relies on.
    QString folder(QDate date, int number) const
    {
        return params->storageParams->measurementDirectory() + date.toString("yyyyMMdd") + "_"
            + QString::number(number);
    }
    // Reads the title back from the information file rather than from the form, so a check sees
    // what Apply actually wrote. A run whose file cannot be loaded yields a marker text that no
    // expected title equals.
    QString storedTitle(QDate date, int number) const
    {
        RunInfo run(number, date);
        return run.loadInformation() ? run.title() : QString("<unreadable>");
    }
    void makeForm();
    // Every lookup goes through the current m_form, so it must come after makeForm or a direct
    // construction of the form in each test.
    template<class T> T *widget(const QString &name) { return requiredChild<T>(m_form.get(), name); }
    QTableWidget *runTable() { return widget<QTableWidget>("tableWidget_runList"); }
    // The run table's rows as (date, number) keys, taken from column 0 (date as yyyyMMdd) and
    // column 1 (run number). Comparing keys instead of whole rows lets the checks ignore titles
    // and other columns.
    RunKeys listed();
    // Keys of the rows whose run-number cell is selected, in row order. It treats the selection of
    // that one cell as the selection of the whole row.
    RunKeys selected();
    // Clicks a row as a user does (a click on the "Run No." cell).
    void clickRow(int row);
    // A new form, its first run chosen, "Show event list..." and the list's
    // search started; the list, or none when it did not open.
    EventListDialog *searchInANewEventList();
    // Sends a real mouse click, so a disabled button ignores it as it would for a user;
    // hiddenSearchKeepsTheAnalyser counts on that.
    void clickButton(const QString &name) { QTest::mouseClick(widget<QPushButton>(name), Qt::LeftButton); }
    // Uses click() so the radio button's signals fire and the form switches its table's selection
    // mode as it does for a user.
    void chooseSelectionMode(const QString &radio) { widget<QRadioButton>(radio)->click(); }
    void setFilter(const QString &which, const QString &text);
    // Gives an empty string for a cell without an item, so cleared pages and missing rows compare
    // equal to an empty QString.
    QString cell(const QString &table, int row, int column);
    // The analyser, the idle execution status and the log book's calibration
    // file that opening an event list needs; cleanup() withdraws them.
    void shareEventListObjects();

    // The form under test. cleanup() resets it first, while the shared objects it may reach still
    // exist.
    std::unique_ptr<LogBookForm> m_form;
    // Renewed for each test and published before any form is built, so a status set by one test
    // never carries over to the next.
    std::unique_ptr<GraphStatus> m_graphStatus;
    // Set only by shareEventListObjects; cleanup() checks it to decide whether the analyser and
    // execution status must be withdrawn.
    std::unique_ptr<Analyzer> m_analyzer;
    // Paired with m_analyzer and set to the idle status when it is made.
    std::unique_ptr<ExecutionStatus> m_executionStatus;
};

// Qt Test calls this once before the first test function; withdrawParams in cleanupTestCase is its
// counterpart after the last one.
void TestLogBookForm::initTestCase()
{
    publishParams();
}

void TestLogBookForm::cleanupTestCase()
{
    withdrawParams();
}

// Runs before each test function. A renewed workspace keeps one test's run folders out of the next
// test's list, and the graph status is published before any form is built because the form reads
// it.
void TestLogBookForm::init()
{
    QVERIFY(renewWorkspace());
    m_graphStatus = std::make_unique<GraphStatus>();
    SharedObjects::graphStatus = m_graphStatus.get();
}

// Order matters. The form goes first, while the pointers it may use are still valid, and each
// shared pointer is cleared before the object it points at is destroyed.
void TestLogBookForm::cleanup()
{
    m_form.reset();
    SharedObjects::graphStatus = nullptr;
    m_graphStatus.reset();
    // The analyser and the execution status exist only after shareEventListObjects, so both are
    // withdrawn together.
    if (m_analyzer) {
        SharedObjects::analyzer = nullptr;
        SharedObjects::executionStatus = nullptr;
        m_analyzer.reset();
        m_executionStatus.reset();
    }
}

// Builds an analyser from the test analysis parameters, marks execution as idle and publishes
// both. It also saves a freshly allocated calibration table as zero.clb2 in the workspace and
// points the log book calibration file at it. Tests that clear that file name then get the set-up
// failure instead of a new list.
void TestLogBookForm::shareEventListObjects()
{
    m_analyzer = makeTestAnalyzer(analyzerTestParams(), 1e-9);
    QVERIFY(m_analyzer);
    m_executionStatus = std::make_unique<ExecutionStatus>();
    m_executionStatus->setStatus(executionStatusTexts::idle);
    SharedObjects::analyzer = m_analyzer.get();
    SharedObjects::executionStatus = m_executionStatus.get();
    CalibrationTable table;
    table.allocate();
    QVERIFY(table.save(ws->filePath("zero.clb2")));
    params->verCalibrationParams->calibrationFile = ws->filePath("zero.clb2");
}

// The description is always the title followed by " notes", which several tests compare against. A
// parameter file is written as JSON only for a non-empty object, so the default leaves a run
// without one, as runParametersNeedARun expects.
void TestLogBookForm::makeRun(QDate date, int number, const QString &title, const QJsonObject &parameters)
{
    RunInfo run(number, date);
    run.setTitle(title);
    run.setDescription(title + " notes");
    QVERIFY(run.saveInformation());
    if (!parameters.isEmpty()) {
        QFile file(run.parameterPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(parameters).toJson());
    }
}

// Waits until the window is exposed, so clicks land on laid-out geometry. The new form lists only
// the runs present at this moment.
void TestLogBookForm::makeForm()
{
    m_form = std::make_unique<LogBookForm>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

RunKeys TestLogBookForm::listed()
{
    RunKeys keys;
    for (int row = 0; row < runTable()->rowCount(); ++row)
        keys.append({ QDate::fromString(cell("tableWidget_runList", row, 0), "yyyyMMdd"),
                      cell("tableWidget_runList", row, 1).toInt() });
    return keys;
}

RunKeys TestLogBookForm::selected()
{
    RunKeys keys;
    const RunKeys all = listed();
    for (int row = 0; row < runTable()->rowCount(); ++row) {
        if (runTable()->item(row, 1)->isSelected())
            keys.append(all.at(row));
    }
    return keys;
}

// Clicks the centre of the run-number cell inside the viewport. The table's selection mode then
// decides, as for a user, whether the click replaces, adds to or toggles the selection; setting
// the selection in code would skip that logic.
void TestLogBookForm::clickRow(int row)
{
    QTableWidget *table = runTable();
    const QRect rect = table->visualItemRect(table->item(row, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
}

EventListDialog *TestLogBookForm::searchInANewEventList()
{
    makeForm();
    clickRow(0);
    widget<QPushButton>("pushButton_eventList")->click();
    // The search is started only on a list that actually opened; null goes back to the caller,
    // which checks it.
    auto *list = m_form->findChild<EventListDialog *>();
    if (list)
        requiredChild<QPushButton>(list, "pushButton_updateList")->click();
    return list;
}

// Only ticks the check box and types the text. The list does not change until the table is
// updated, which applyReselectsByRunNotByRow depends on.
void TestLogBookForm::setFilter(const QString &which, const QString &text)
{
    widget<QCheckBox>("checkBox_filter" + which)->setChecked(true);
    widget<QLineEdit>("lineEdit_filter" + which)->setText(text);
}

QString TestLogBookForm::cell(const QString &table, int row, int column)
{
    QTableWidgetItem *item = widget<QTableWidget>(table)->item(row, column);
    return item ? item->text() : QString();
}

void TestLogBookForm::listsRunsInOrderAndSkipsOtherFolders()
{
    // Runs are written out of order to show that the list sorts by date and then by number, not by
    // creation order.
    makeRun(day2, 3, "third");
    makeRun(day2, 1, "second");
    makeRun(day1, 12, "first");
    const QString measurement = params->storageParams->measurementDirectory();
    // Stray folders with an extra part, a doubled underscore, an impossible month, a non-numeric
    // number or a dashed date must all be left out of the list.
    for (const QString &stray :
         QStringList { "notes", "20240101_5_old", "20240101__5", "20241301_4", "20240101_x", "2024-01-01_6" })
        QVERIFY(QDir().mkpath(measurement + stray));
    // A plain file named like a run must be skipped as well.
    QVERIFY(ws->writeFile("measurement/20240101_9", "not a folder"));

    makeForm();
    QCOMPARE(listed(), (RunKeys { { day1, 12 }, { day2, 1 }, { day2, 3 } }));
    QCOMPARE(cell("tableWidget_runList", 0, 2), QString("first"));
    QCOMPARE(runTable()->horizontalHeaderItem(1)->text(), QString("Run No."));
    // Total counts folders, so 9 = the three runs plus the six stray folders; the plain file is
    // not counted. The shown count, 3, counts only listed runs.
    QCOMPARE(widget<QSpinBox>("spinBox_totalRun")->value(), 9);
    QCOMPARE(widget<QSpinBox>("spinBox_shownRun")->value(), 3);
    QCOMPARE(widget<QProgressBar>("progressBar_filter")->value(), 100);
    // Loading the list leaves nothing selected, so the run pages start empty.
    QVERIFY(runTable()->selectedItems().isEmpty());
}

void TestLogBookForm::missingInformationFileWarnsOnce()
{
    makeRun(day1, 1, "kept");
    makeRun(day1, 8, "kept too");
    // Both empty folders are made after the form is built, so only the explicit update sees them.
    makeForm();
    QVERIFY(QDir().mkpath(folder(day1, 2)));
    QVERIFY(QDir().mkpath(params->storageParams->measurementDirectory() + "20240101_007"));

    // Run 007 is looked up under its own name, 20240101_7, which is missing.
    ModalAnswerer first;
    // One answerer per expected box: each of the two folders without an information file warns
    // exactly once.
    ModalAnswerer second;
    first.answerNext("OK");
    second.answerNext("OK");
    clickButton("pushButton_updateTable");
    QVERIFY(first.answered());
    QVERIFY(second.answered());
    QCOMPARE(first.title(), QString("warning"));
    QCOMPARE(second.title(), QString("warning"));
    // Sorted before comparing, since the test does not fix the order in which the two warnings
    // appear.
    QStringList texts = { first.text(), second.text() };
    texts.sort();
    QCOMPARE(texts,
             QStringList({ "could not open " + RunInfo(2, day1).informationPath(),
                           "could not open " + RunInfo(7, day1).informationPath() }));
    QCOMPARE(listed(), (RunKeys { { day1, 1 }, { day1, 8 } }));
    // 4 = the two readable runs plus both empty folders, although only two runs are listed.
    QCOMPARE(widget<QSpinBox>("spinBox_totalRun")->value(), 4);

    // A folder the number filter leaves out is never opened.
    setFilter("RunNo", "8");
    ModalAnswerer none;
    // Gives the answerer 300 ms for a box that must not appear; the 350 ms wait below outlasts it
    // before checking.
    none.answerNext("OK", 300);
    clickButton("pushButton_updateTable");
    QCOMPARE(listed(), (RunKeys { { day1, 8 } }));
    QTest::qWait(350);
    QVERIFY(!none.answered());
}

// Expected filterProgressUpdated values: one per folder at index × 90 / folders (three folders
// give 0, 30, 60), then 90 and 100. With no folders only 90 and 100 are sent.
void TestLogBookForm::progressValues_data()
{
    QTest::addColumn<int>("folders");
    QTest::addColumn<QList<int>>("progress");
    QTest::newRow("none") << 0 << QList<int> { 90, 100 };
    QTest::newRow("three") << 3 << QList<int> { 0, 30, 60, 90, 100 };
    QTest::newRow("ten") << 10 << QList<int> { 0, 9, 18, 27, 36, 45, 54, 63, 72, 81, 90, 100 };
}

void TestLogBookForm::progressValues()
{
    QFETCH(int, folders);
    QFETCH(QList<int>, progress);
    for (int i = 1; i <= folders; ++i)
        makeRun(day1, i, "run");
    makeForm();
    // The spies are attached after the form is built, so they record only the explicit
    // updateRunList call below.
    QSignalSpy progressSpy(m_form.get(), &LogBookForm::filterProgressUpdated);
    QSignalSpy countSpy(m_form.get(), &LogBookForm::runDirCounted);
    m_form->updateRunList();
    QList<int> seen;
    for (const QList<QVariant> &args : std::as_const(progressSpy))
        seen.append(args.at(0).toInt());
    QCOMPARE(seen, progress);
    // The second argument of the last progress signal equals the number of folders read.
    QCOMPARE(progressSpy.last().at(1).toInt(), folders);
    // runDirCounted fires once per update, carrying the folder count.
    QCOMPARE(countSpy.count(), 1);
    QCOMPARE(countSpy.first().at(0).toInt(), folders);
}

// The number filter matches text inside the unpadded number: "1" keeps 1, 10 and 21, while "01"
// keeps none. The date filter "202402" keeps the one run of that year and month. The title match
// is case-sensitive, so "Test" keeps only the run titled exactly that, not "test run" or "test".
// An empty text keeps all four.
void TestLogBookForm::filters_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("text");
    QTest::addColumn<RunKeys>("expected");
    const QDate feb(2024, 2, 15);
    const QDate mar(2024, 3, 1);
    QTest::newRow("number 1") << "RunNo"
                              << "1" << RunKeys { { day1, 1 }, { day1, 10 }, { feb, 21 } };
    QTest::newRow("number 01") << "RunNo"
                               << "01" << RunKeys {};
    QTest::newRow("year and month") << "Date"
                                    << "202402" << RunKeys { { feb, 21 } };
    QTest::newRow("title is case-sensitive") << "Title"
                                             << "Test" << RunKeys { { day1, 10 } };
    QTest::newRow("empty text keeps all")
        << "Title"
        << "" << RunKeys { { day1, 1 }, { day1, 10 }, { feb, 21 }, { mar, 2 } };
}

void TestLogBookForm::filters()
{
    QFETCH(QString, which);
    QFETCH(QString, text);
    QFETCH(RunKeys, expected);
    makeRun(day1, 1, "test run");
    makeRun(day1, 10, "Test");
    makeRun(QDate(2024, 2, 15), 21, "other");
    makeRun(QDate(2024, 3, 1), 2, "test");
    makeForm();
    // All four runs are listed before any filter is applied.
    QCOMPARE(listed().size(), 4);

    setFilter(which, text);
    clickButton("pushButton_updateTable");
    QCOMPARE(listed(), expected);
    QCOMPARE(widget<QSpinBox>("spinBox_shownRun")->value(), expected.size());
    // The total still counts every folder while the shown count follows the filter.
    QCOMPARE(widget<QSpinBox>("spinBox_totalRun")->value(), 4);
}

void TestLogBookForm::poolRefreshShowsListAndWarningsOnGuiThread()
{
    makeRun(day1, 1, "one");
    makeForm();
    // Run 2 and run 3's empty folder appear after the form is built, so only the parallel refresh
    // can pick them up.
    makeRun(day1, 2, "two");
    QVERIFY(QDir().mkpath(folder(day1, 3)));

    ModalAnswerer answerer;
    answerer.answerNext("OK");
    m_form->updateRunListParallelly();
    // The warning is answered before updateRunListParallelly returns. The list, the total and the
    // progress may arrive later, hence QTRY for the remaining checks.
    QVERIFY(answerer.answered()); // shown before the call returned, on this thread
    QCOMPARE(answerer.text(), "could not open " + RunInfo(3, day1).informationPath());
    QTRY_COMPARE(listed(), (RunKeys { { day1, 1 }, { day1, 2 } }));
    QTRY_COMPARE(widget<QSpinBox>("spinBox_totalRun")->value(), 3);
    QTRY_COMPARE(widget<QProgressBar>("progressBar_filter")->value(), 100);
}

void TestLogBookForm::runPagesShowLastRunAndFirstParameters()
{
    makeRun(day1, 1, "alpha", QJsonObject { { "IP", "10.0.0.1" }, { "UDP", 4660 } });
    makeRun(day1, 2, "beta", QJsonObject { { "IP", "10.0.0.2" }, { "TCP", 24 } });
    makeForm();
    // Multiple mode lets the second click add to the selection instead of replacing it.
    chooseSelectionMode("radioButton_multiple");

    clickRow(0);
    clickRow(1);
    // The text pages follow the last clicked run.
    QCOMPARE(widget<QLineEdit>("lineEdit_runTitle")->text(), QString("beta"));
    QCOMPARE(widget<QPlainTextEdit>("plainTextEdit_runDescription")->toPlainText(), QString("beta notes"));
    QCOMPARE(widget<QLineEdit>("lineEdit_runNo")->text(), QString("2"));
    RunInfo beta(2, day1);
    QVERIFY(beta.loadInformation());
    QCOMPARE(widget<QLineEdit>("lineEdit_begin")->text(), beta.begin().toString("yyyy/MM/dd hh:mm:ss"));
    // The event count is "0" because the run has no raw files.
    QCOMPARE(widget<QLineEdit>("lineEdit_eventCount")->text(), QString("0"));
    // The parameter table follows the first selected run: run 1's IP value and its UDP key in the
    // second row.
    QCOMPARE(cell("tableWidget_runParam", 0, 0), QString("10.0.0.1"));
    QCOMPARE(widget<QTableWidget>("tableWidget_runParam")->verticalHeaderItem(1)->text(), QString("UDP"));
    QVERIFY(widget<QPushButton>("pushButton_deleteRun")->isEnabled());

    clickRow(0); // deselects the first run: its parameters give way to the other's
    QCOMPARE(cell("tableWidget_runParam", 0, 0), QString("10.0.0.2"));
    QCOMPARE(widget<QTableWidget>("tableWidget_runParam")->verticalHeaderItem(1)->text(), QString("TCP"));
    QCOMPARE(widget<QLineEdit>("lineEdit_runTitle")->text(), QString("beta"));
}

void TestLogBookForm::parameterCells_data()
{
    QTest::addColumn<QJsonObject>("file");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("timeSuffix");

    // Shown keys follow a fixed order, independent of the file's order: Repeat, Duration, Trigger
    // Source, DRS4 Config, ADC Delay. A null value and an unlisted key are left out. A boolean
    // shows as "True", 1e7 in exponent form and an array as an empty cell.
    QTest::newRow("types and order") << QJsonObject { { "ADC Delay", 1.5 },
                                                      { "Repeat", true },
                                                      { "Duration", 1e7 },
                                                      { "Stop Trigger", QJsonValue() },
                                                      { "DRS4 Config", QJsonArray { 1 } },
                                                      { "Unshown", "x" },
                                                      { "Trigger Source", "NIM" } }
                                     << QStringList { "Repeat", "Duration", "Trigger Source", "DRS4 Config",
                                                      "ADC Delay" }
                                     << QStringList { "True", "1e+07", "NIM", "", "1.5" } << QString("");
    // Older key names are shown under the current ones. Total Pulse appears as Total Peaks, and a
    // Sampling Interval of "1" appears as Sampling Rate "2Gsps", which also gives the from-time
    // spin box the suffix " x 1/2".
    QTest::newRow("older keys") << QJsonObject { { "Sampling Interval", "1" }, { "Total Pulse", 5 } }
                                << QStringList { "Total Peaks", "Sampling Rate" }
                                << QStringList { "5", "2Gsps" } << QString(" x 1/2");
    // The dialog is told the index as it stands (a null suffix: not looked at).
    QTest::newRow("unknown rate index")
        << QJsonObject { { "Sampling Rate", "7" } } << QStringList { "Sampling Rate" }
        << QStringList { "1Gsps" } << QString();
    // A rate stored as a JSON number is shown as that number with an empty suffix. The string "2"
    // in the next row gives "10/3Gsps" and " x 3/10" instead.
    QTest::newRow("rate as number") << QJsonObject { { "Sampling Rate", 2 } }
                                    << QStringList { "Sampling Rate" } << QStringList { "2" } << QString("");
    QTest::newRow("rate 10/3") << QJsonObject { { "Sampling Rate", "2" } } << QStringList { "Sampling Rate" }
                               << QStringList { "10/3Gsps" } << QString(" x 3/10");
}

void TestLogBookForm::parameterCells()
{
    QFETCH(QJsonObject, file);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, texts);
    QFETCH(QString, timeSuffix);
    makeRun(day1, 1, "run", file);
    makeForm();
    clickRow(0);

    auto *table = widget<QTableWidget>("tableWidget_runParam");
    QStringList shownKeys;
    QStringList shownTexts;
    for (int row = 0; row < table->rowCount(); ++row) {
        shownKeys << table->verticalHeaderItem(row)->text();
        shownTexts << cell("tableWidget_runParam", row, 0);
    }
    QCOMPARE(shownKeys, keys);
    QCOMPARE(shownTexts, texts);
    // A null suffix in the data marks rows where the suffix is not checked.
    if (!timeSuffix.isNull())
        QCOMPARE(widget<QSpinBox>("spinBox_fromTime")->suffix(), timeSuffix);
}

void TestLogBookForm::deselectingAllEmptiesPages()
{
    makeRun(day1, 1, "alpha", QJsonObject { { "IP", "10.0.0.1" } });
    makeForm();
    chooseSelectionMode("radioButton_multiple");
    clickRow(0);
    // In multiple mode a second click on the same row deselects it, so nothing stays selected.
    clickRow(0);
    QVERIFY(runTable()->selectedItems().isEmpty());
    for (const QString &name : QStringList { "lineEdit_runTitle", "lineEdit_runNo", "lineEdit_begin",
                                             "lineEdit_end", "lineEdit_eventCount" })
        QVERIFY2(widget<QLineEdit>(name)->text().isEmpty(), qPrintable(name));
    QVERIFY(widget<QPlainTextEdit>("plainTextEdit_runDescription")->toPlainText().isEmpty());
    for (const QString &name :
         QStringList { "pushButton_runApply", "pushButton_runReset", "pushButton_deleteRun" })
        QVERIFY2(!widget<QPushButton>(name)->isEnabled(), qPrintable(name));
    // The parameter table keeps the last run's values after everything is deselected, unlike the
    // text pages.
    QCOMPARE(cell("tableWidget_runParam", 0, 0), QString("10.0.0.1")); // kept
}

void TestLogBookForm::editButtonsFollowTexts()
{
    makeRun(day1, 1, "same");
    // Run 2 is written by hand with run 1's title but its own description. makeRun gave run 1 the
    // description "same notes".
    RunInfo second(2, day1);
    second.setTitle("same");
    second.setDescription("its own notes");
    QVERIFY(second.saveInformation());
    makeForm();
    auto *title = widget<QLineEdit>("lineEdit_runTitle");
    auto *apply = widget<QPushButton>("pushButton_runApply");
    chooseSelectionMode("radioButton_multiple");
    clickRow(0);
    // Apply stays off while the shown texts equal the stored texts of every selected run.
    QVERIFY(!apply->isEnabled());
    title->setText("other");
    QVERIFY(apply->isEnabled());
    QVERIFY(widget<QPushButton>("pushButton_runReset")->isEnabled());
    title->setText("same");
    QVERIFY(!apply->isEnabled());

    clickRow(1); // the same title, but another description than run 1
    QVERIFY(apply->isEnabled());
    widget<QPlainTextEdit>("plainTextEdit_runDescription")->setPlainText("same notes");
    // "same notes" now matches run 1's description but not run 2's, so Apply stays on.
    QVERIFY(apply->isEnabled());

    // Reset restores the last run's description, "its own notes". That differs from run 1's, so
    // Apply is still on: it turns off only when every selected run matches.
    clickButton("pushButton_runReset");
    QCOMPARE(widget<QPlainTextEdit>("plainTextEdit_runDescription")->toPlainText(), QString("its own notes"));
    QVERIFY(apply->isEnabled());
}

void TestLogBookForm::applyWritesEverySelectedRun_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<RunKeys>("reselected");
    // Both modes start from runs 1 and 3 selected. After the refresh, multiple mode reselects
    // both, while contiguous mode reselects only run 3.
    QTest::newRow("multiple") << "radioButton_multiple" << RunKeys { { day1, 1 }, { day1, 3 } };
    QTest::newRow("contiguous") << "radioButton_contiguous" << RunKeys { { day1, 3 } };
}

void TestLogBookForm::applyWritesEverySelectedRun()
{
    QFETCH(QString, mode);
    QFETCH(RunKeys, reselected);
    makeRun(day1, 1, "one");
    makeRun(day1, 2, "two");
    makeRun(day1, 3, "three");
    makeForm();
    chooseSelectionMode(mode);
    if (mode == "radioButton_multiple") {
        clickRow(0);
        clickRow(2);
    } else {
        // In contiguous mode the two separate runs are selected in code as two ranges, one row
        // each, over columns 0 to 2.
        runTable()->setRangeSelected(QTableWidgetSelectionRange(0, 0, 0, 2), true);
        runTable()->setRangeSelected(QTableWidgetSelectionRange(2, 0, 2, 2), true);
    }
    QCOMPARE(selected(), (RunKeys { { day1, 1 }, { day1, 3 } }));

    widget<QLineEdit>("lineEdit_runTitle")->setText("renamed");
    widget<QPlainTextEdit>("plainTextEdit_runDescription")->setPlainText("new notes");
    clickButton("pushButton_runApply");
    // The list is read again in the background and shown, then reselected,
    // in one step; with "multiple" the selection before it already matches.
    QTRY_COMPARE(cell("tableWidget_runList", 0, 2), QString("renamed"));
    QCOMPARE(selected(), reselected);

    for (int number : { 1, 3 }) {
        RunInfo run(number, day1);
        QVERIFY(run.loadInformation());
        QCOMPARE(run.title(), QString("renamed"));
        QCOMPARE(run.description(), QString("new notes"));
    }
    // Run 2 was not selected, so its file keeps the old title.
    QCOMPARE(storedTitle(day1, 2), QString("two"));
    // The records were read again from the files just written.
    QVERIFY(!widget<QPushButton>("pushButton_runApply")->isEnabled());
    QCOMPARE(widget<QLineEdit>("lineEdit_runTitle")->text(), QString("renamed"));
}

void TestLogBookForm::applyReselectsByRunNotByRow()
{
    // The filter is typed but not yet applied, so the refresh after Apply
    // drops run 1 and moves run 3 up a row.
    makeRun(day1, 1, "scratch");
    makeRun(day1, 2, "keep two");
    makeRun(day1, 3, "keep three");
    makeForm();
    setFilter("Title", "keep");
    // Row 2 is run 3 before the refresh; once the filter is applied it moves to row 1.
    clickRow(2);
    widget<QLineEdit>("lineEdit_runTitle")->setText("keep 3");
    clickButton("pushButton_runApply");

    QTRY_COMPARE(listed(), (RunKeys { { day1, 2 }, { day1, 3 } }));
    // Reselection finds run 3 by its key even though its row changed.
    QTRY_COMPARE(selected(), (RunKeys { { day1, 3 } }));
    QCOMPARE(widget<QLineEdit>("lineEdit_runNo")->text(), QString("3"));
    QCOMPARE(storedTitle(day1, 3), QString("keep 3"));
}

void TestLogBookForm::applyDropsRunLeavingTheFilter()
{
    makeRun(day1, 1, "keep one");
    makeRun(day1, 2, "keep two");
    makeForm();
    setFilter("Title", "keep");
    clickRow(0);
    // The new title no longer contains "keep", so the refresh after Apply filters run 1 out.
    widget<QLineEdit>("lineEdit_runTitle")->setText("gone");
    clickButton("pushButton_runApply");

    // Run 2 now sits in row 0, but it was never chosen: nothing is selected,
    // so a following Delete cannot reach it.
    QTRY_COMPARE(listed(), (RunKeys { { day1, 2 } }));
    QVERIFY(selected().isEmpty());
    QVERIFY(!widget<QPushButton>("pushButton_deleteRun")->isEnabled());
    QVERIFY(widget<QLineEdit>("lineEdit_runNo")->text().isEmpty());
    // Run 2 now holds the row run 1 had, yet its file stays untouched.
    QCOMPARE(storedTitle(day1, 2), QString("keep two"));
}

void TestLogBookForm::folderNameNamesTheRun()
{
    // A copied information file still names run 7; the folder is run 5.
    makeRun(day1, 7, "seven");
    makeRun(day1, 5, "five");
    const QString copied = RunInfo(5, day1).informationPath();
    // readFile and writeFile take paths relative to the workspace, so the workspace prefix and its
    // separator are cut off.
    QJsonObject object = QJsonDocument::fromJson(ws->readFile(copied.mid(ws->path().size() + 1))).object();
    // The copied file now says run 7 while its folder says run 5. The list and every later write
    // must go by the folder.
    object["Number"] = 7;
    QVERIFY(ws->writeFile(copied.mid(ws->path().size() + 1), QJsonDocument(object).toJson()));

    makeForm();
    // Both folders are listed, each under its folder's number.
    QCOMPARE(listed(), (RunKeys { { day1, 5 }, { day1, 7 } }));
    clickRow(0);
    QCOMPARE(widget<QLineEdit>("lineEdit_runNo")->text(), QString("5"));
    widget<QLineEdit>("lineEdit_runTitle")->setText("five edited");
    clickButton("pushButton_runApply");
    // Shown again from the files: until then the old selection matches too.
    QTRY_COMPARE(cell("tableWidget_runList", 0, 2), QString("five edited"));
    QCOMPARE(selected(), (RunKeys { { day1, 5 } }));
    // Apply wrote only to folder 5; run 7's file keeps its own title.
    QCOMPARE(storedTitle(day1, 5), QString("five edited"));
    QCOMPARE(storedTitle(day1, 7), QString("seven"));

    ModalAnswerer answerer;
    answerer.answerNext("Delete");
    clickButton("pushButton_deleteRun");
    QVERIFY(answerer.answered());
    // Delete removes folder 5 only, although its information file names run 7.
    QVERIFY(!QFileInfo::exists(folder(day1, 5)));
    QCOMPARE(storedTitle(day1, 7), QString("seven"));
    QTRY_COMPARE(listed(), (RunKeys { { day1, 7 } }));
}

void TestLogBookForm::deleteAsksAndRemovesOnlyChosenRun_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<RunKeys>("remaining");
    // Only the "Delete" answer removes run 2's folder. "Cancel" and the empty answer leave all
    // three runs and keep the selection.
    QTest::newRow("cancel") << "Cancel" << RunKeys { { day1, 1 }, { day1, 2 }, { day2, 1 } };
    QTest::newRow("closed") << "" << RunKeys { { day1, 1 }, { day1, 2 }, { day2, 1 } };
    QTest::newRow("delete") << "Delete" << RunKeys { { day1, 1 }, { day2, 1 } };
}

void TestLogBookForm::deleteAsksAndRemovesOnlyChosenRun()
{
    QFETCH(QString, answer);
    QFETCH(RunKeys, remaining);
    makeRun(day1, 1, "one");
    makeRun(day1, 2, "two");
    makeRun(day2, 1, "three");
    // A file inside run 2's folder means the deletion must remove a folder that is not empty.
    QVERIFY(ws->writeFile("measurement/20240101_2/20240101_2_0.raw", QByteArray(16388, '\0')));
    makeForm();
    // Row 1 is run 2 of the first day, because both runs of that day sort ahead of the second
    // day's.
    clickRow(1);

    ModalAnswerer answerer;
    answerer.answerNext(answer);
    clickButton("pushButton_deleteRun");
    QVERIFY(answerer.answered());
    QCOMPARE(answerer.title(), QString("question"));
    QCOMPARE(answerer.text(), QString("Are you sure you want to delete the chosen run?"));

    QTRY_COMPARE(listed(), remaining);
    // Each folder must exist exactly when its key is still expected in the list.
    for (const auto &run : { QPair<QDate, int> { day1, 1 }, { day1, 2 }, { day2, 1 } })
        QCOMPARE(QFileInfo::exists(folder(run.first, run.second)), remaining.contains(run));
    if (answer == "Delete") {
        // After a deletion nothing is selected, so Delete turns off and cannot reach another run.
        QVERIFY(selected().isEmpty());
        QVERIFY(!widget<QPushButton>("pushButton_deleteRun")->isEnabled());
    } else {
        QCOMPARE(selected(), (RunKeys { { day1, 2 } }));
    }
}

void TestLogBookForm::singleModeKeepsCurrentRow()
{
    makeRun(day1, 1, "one");
    makeRun(day1, 2, "two");
    makeForm();
    chooseSelectionMode("radioButton_multiple");
    clickRow(0);
    clickRow(1);
    QCOMPARE(selected().size(), 2);
    // Switching to single mode keeps only the current row, which is the last one clicked, and the
    // run pages show it.
    chooseSelectionMode("radioButton_single");
    QCOMPARE(selected(), (RunKeys { { day1, 2 } }));
    QCOMPARE(widget<QLineEdit>("lineEdit_runNo")->text(), QString("2"));
    clickRow(0);
    QCOMPARE(selected(), (RunKeys { { day1, 1 } }));
}

// A status left by replaying a raw data file falls back to no data as soon as a run is chosen. The
// histogram-file and measurement statuses stay as they were.
void TestLogBookForm::selectionResetsReplayedGraphStatus_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("raw data file") << graphStatusTexts::rawDataFile << graphStatusTexts::noData;
    QTest::newRow("histogram file") << graphStatusTexts::histogramFile << graphStatusTexts::histogramFile;
    QTest::newRow("measurement") << graphStatusTexts::measurement << graphStatusTexts::measurement;
}

void TestLogBookForm::selectionResetsReplayedGraphStatus()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    makeRun(day1, 1, "one");
    makeForm();
    m_graphStatus->setStatus(before);
    clickRow(0);
    QCOMPARE(m_graphStatus->status(), after);
}

void TestLogBookForm::unwiredControlsAreOff()
{
    makeRun(day1, 1, "one");
    makeForm();
    // Clicking a run comes first, so buttons that need a selection get their chance to turn on
    // before the check.
    clickRow(0);
    // A run without raw files and no histograms yet: only the run list, the
    // run pages, Apply, Reset, Delete, "Edit..." and the parameter loads
    // have something to work on.
    for (QPushButton *b : m_form->findChildren<QPushButton *>()) {
        // Buttons of other windows, such as dialogs parented to the form, are skipped; only the
        // form's own window is checked.
        if (b->window() != m_form.get())
            continue;
        const bool wired = QStringList { "pushButton_updateTable",   "pushButton_editAnalysis",
                                         "pushButton_runApply",      "pushButton_runReset",
                                         "pushButton_deleteRun",     "pushButton_loadRunParameter",
                                         "pushButton_loadHistParam", "pushButton_loadAnalysis" }
                               .contains(b->objectName());
        if (!wired)
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    }
    // The wired list only exempts buttons from the off check, so the two that must be on after
    // choosing a run are checked separately.
    QVERIFY(widget<QPushButton>("pushButton_deleteRun")->isEnabled());
    QVERIFY(widget<QPushButton>("pushButton_editAnalysis")->isEnabled());
}

void TestLogBookForm::editShowsLogBookParametersAndStoresThem()
{
    makeForm();
    const QString file = settingsFilePath(paramsKeys::verHistogramsFile);
    // The settings file is removed first, so its existence after "applied" proves that the form
    // wrote it.
    QFile::remove(file);
    clickButton("pushButton_editAnalysis");
    auto *dialog = widget<AnalysisDialog>("AnalysisDialog");
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->parentWidget(), m_form.get());

    params->verPeakBinParams->timeMax = 321;
    // Emits the dialog's applied signal directly instead of pressing its button, with timeMax set
    // to 321 just before.
    emit dialog->applied();
    QVERIFY(QFile::exists(file));
    // Overwriting timeMax and then loading the file back proves that the stored value is 321.
    params->verPeakBinParams->timeMax = 5;
    QVERIFY(params->loadAnalysisParams(true, file, true, false));
    QCOMPARE(params->verPeakBinParams->timeMax, 321);
    QVERIFY(QFile::remove(file));
}

void TestLogBookForm::formFitsDesignedSize()
{
    makeRun(day1, 1, "A run with a long title that the last column stretches for");
    // The largest int run number and extra parameter rows give the widest cells the layout has to
    // fit.
    makeRun(day2, 2147483647, "largest number",
            QJsonObject { { "IP", "192.168.10.16" }, { "Repeat", false } });
    m_form = std::make_unique<LogBookForm>();
    // The size is checked before and after showing, so showing and the contents loaded at
    // construction do not resize the form.
    QCOMPARE(m_form->size(), QSize(749, 643));
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QCOMPARE(m_form->size(), QSize(749, 643));
    clickRow(1);

    auto *tabs = widget<QTabWidget>("tabWidget_action");
    auto *target = widget<QRadioButton>("radioButton_hist");
    const QStringList pageNames = { "data", "text", "parameter", "deletion" };
    // Every action tab is checked twice, once with the run target and once with the set target,
    // and each view is saved under a name built from the target and the page.
    for (bool hist : { false, true }) {
        if (hist)
            target->click();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            QCOMPARE(formcheck::clippedWidgets(m_form.get()), QStringList());
            QVERIFY(formcheck::saveShot(
                m_form.get(), QString("logbook_%1_%2").arg(hist ? "hist" : "run", pageNames.at(i))));
        }
    }
    // Index 1 of the outer tab widget is the page saved as "logbook_filter".
    widget<QTabWidget>("tabWidget")->setCurrentIndex(1);
    QCoreApplication::processEvents();
    QCOMPARE(formcheck::clippedWidgets(m_form.get()), QStringList());
    QVERIFY(formcheck::saveShot(m_form.get(), "logbook_filter"));

    // The run number column shows the widest number in full.
    QTableWidget *table = runTable();
    const int numberWidth = table->columnWidth(1);
    QVERIFY(numberWidth > 80);
    table->resizeColumnToContents(1);
    // Fitting column 1 to its contents leaves its width unchanged, so the number column was
    // already wide enough.
    QCOMPARE(table->columnWidth(1), numberWidth);
    QVERIFY(table->columnWidth(0) >= 80);
}

void TestLogBookForm::graphButtonsFollowGraphStatus_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("runPage");
    QTest::addColumn<bool>("setPage");
    // Run-page graph buttons and their 2D spin box turn on only with replayed raw data; set-page
    // ones only with a loaded histogram file. Neither turns on for no data or a measurement.
    QTest::newRow("no data") << graphStatusTexts::noData << false << false;
    QTest::newRow("measurement") << graphStatusTexts::measurement << false << false;
    QTest::newRow("replayed") << graphStatusTexts::rawDataFile << true << false;
    QTest::newRow("set loaded") << graphStatusTexts::histogramFile << false << true;
}

void TestLogBookForm::graphButtonsFollowGraphStatus()
{
    QFETCH(QString, status);
    QFETCH(bool, runPage);
    QFETCH(bool, setPage);
    makeForm();
    m_graphStatus->setStatus(status);
    for (const char *name :
         { "pushButton_runCharge", "pushButton_runVoltage", "pushButton_runTime", "pushButton_rawQV",
           "pushButton_rawVT", "pushButton_rawTQ", "pushButton_saveHist" })
        QCOMPARE(widget<QPushButton>(name)->isEnabled(), runPage);
    QCOMPARE(widget<QSpinBox>("spinBox_raw2d")->isEnabled(), runPage);
    // The cancel button of the set page stays off in every row.
    QVERIFY(!widget<QPushButton>("pushButton_cancelHist")->isEnabled());
    for (const char *name : { "pushButton_histCharge", "pushButton_histVoltage", "pushButton_histTime",
                              "pushButton_histQV", "pushButton_histVT", "pushButton_histTQ" })
        QCOMPARE(widget<QPushButton>(name)->isEnabled(), setPage);
    QCOMPARE(widget<QSpinBox>("spinBox_hist2d")->isEnabled(), setPage);
}

void TestLogBookForm::graphWindowsStopAtTheLimit()
{
    // A local analyser, not m_analyzer, so cleanup() does not withdraw it; the end of this test
    // does that by hand.
    auto analyzer = makeTestAnalyzer(analyzerTestParams(), 1e-9);
    QVERIFY(analyzer);
    SharedObjects::analyzer = analyzer.get();
    makeForm();
    m_graphStatus->setStatus(graphStatusTexts::rawDataFile);
    const QStringList buttons { "pushButton_runCharge", "pushButton_runVoltage", "pushButton_runTime",
                                "pushButton_rawQV",     "pushButton_rawVT",      "pushButton_rawTQ" };
    // Cycles through the six run-page buttons until maxGraphWindows windows are open.
    for (int i = 0; i < Analyzer::maxGraphWindows; ++i)
        clickButton(buttons.at(i % buttons.size()));
    QCOMPARE(analyzer->openGraphDialogCount(), Analyzer::maxGraphWindows);
    // The windows keep what they showed when they opened.
    const QList<QCheckBox *> autoUpdating = m_form->findChildren<QCheckBox *>("checkBox_autoUpdating");
    QVERIFY(autoUpdating.size() >= 6);
    // Every auto-updating check box found is off and disabled, so the windows keep what they
    // showed when they opened.
    for (const auto *box : autoUpdating)
        QVERIFY(!box->isChecked() && !box->isEnabled());

    // Any further click, on any of the buttons, is refused with a warning and opens nothing.
    for (const QString &name : { QString("pushButton_runTime"), QString("pushButton_rawVT") }) {
        ModalAnswerer answerer;
        answerer.answerNext("OK");
        clickButton(name);
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.title(), QString("warning"));
        QCOMPARE(answerer.text(), QString("You can display up to 10 graphs."));
    }
    QCOMPARE(analyzer->openGraphDialogCount(), Analyzer::maxGraphWindows);
    // The form goes before the analyser pointer is cleared, while the windows it opened may still
    // use it.
    m_form.reset();
    SharedObjects::analyzer = nullptr;
}

void TestLogBookForm::runParametersAreCheckedBeforeTheDigitizer_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<double>("delay");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<bool>("digitizerOn");
    QTest::addColumn<QString>("message"); // empty: loaded
    // Delays are written as delay / 6.4 rounded: 640 gives 100 and 1632 gives 255.5, truncated to
    // 255. A delay of 1638.4 would need 256 and is refused, like a negative delay. NIM-IN2 and
    // rate "4" are refused as well. With the digitizer off, sending fails instead.
    const QString refused = "The parameter is not supported in the current version.";
    QTest::newRow("accepted") << "NIM-IN1" << 640.0 << "2" << true << "";
    QTest::newRow("longest delay") << "NIM-IN0" << 1632.0 << "3" << true << "";
    QTest::newRow("source 2") << "NIM-IN2" << 640.0 << "2" << true << refused;
    QTest::newRow("delay too long") << "NIM-IN1" << 1638.4 << "2" << true << refused;
    QTest::newRow("delay negative") << "NIM-IN1" << -6.4 << "2" << true << refused;
    QTest::newRow("rate 4") << "NIM-IN1" << 640.0 << "4" << true << refused;
    QTest::newRow("digitizer off")
        << "NIM-IN1" << 640.0 << "2" << false
        << "Sending \"Device Parameter\" failed. \"Device Parameter\" is not applied.";
}

void TestLogBookForm::runParametersAreCheckedBeforeTheDigitizer()
{
    QFETCH(QString, source);
    QFETCH(double, delay);
    QFETCH(QString, rate);
    QFETCH(bool, digitizerOn);
    QFETCH(QString, message);

    DigitizerEmulator emulator;
    QVERIFY(emulator.start());
    // The client connects to the local emulator with baseline parameters (source 0, delay 64, rate
    // index 1), so a refused or failed load can be told from a taken one.
    params->targetIPParams->ip = QHostAddress(QHostAddress::LocalHost).toIPv4Address();
    params->targetIPParams->udpPort = emulator.udpPort();
    params->deviceParams->triggerSource = 0;
    params->deviceParams->triggerDelay = 64.0;
    params->deviceParams->samplingRateIndex = 1;
    DeviceClient client(params);
    QVERIFY(client.connectToDevice());
    SharedObjects::deviceClient = &client;
    // A snapshot of the registers, for checking that a refused load sends nothing.
    const QByteArray before = emulator.registers();
    // Stopping the emulator after the client has connected makes the later send fail.
    if (!digitizerOn)
        emulator.stop();

    makeRun(
        day1, 4, "four",
        QJsonObject { { "Trigger Source", source }, { "Trigger Delay", delay }, { "Sampling Rate", rate } });
    makeForm();
    clickRow(0);
    widget<QCheckBox>("checkBox_device")->setChecked(true);
    ModalAnswerer answerer;
    // A long wait, since the box may appear only after the send has failed.
    answerer.answerNext("OK", 8000);
    clickButton("pushButton_loadRunParameter");
    // Cleared at once, so nothing after the click reaches the client that lives on this stack
    // frame.
    SharedObjects::deviceClient = nullptr;

    if (message.isEmpty()) {
        QVERIFY(!answerer.answered());
        // The trigger source index is the last digit of the source text: "NIM-IN1" gives 1.
        QCOMPARE(params->deviceParams->triggerSource, source.back().digitValue());
        QCOMPARE(params->deviceParams->triggerDelay, delay);
        QCOMPARE(params->deviceParams->samplingRateIndex, rate.toInt());
        QCOMPARE(quint8(emulator.registers().at(16)), quint8(source.back().digitValue()));
        // Register 17 holds the rounded delay count (640 → 100) and the low two bits of register
        // 20 hold the rate index.
        QCOMPARE(quint8(emulator.registers().at(17)), quint8(delay / 6.4 + 0.5));
        QCOMPARE(emulator.registers().at(20) & 3, rate.toInt());
        return;
    }
    QVERIFY(answerer.answered());
    QCOMPARE(answerer.title(), QString("warning"));
    QCOMPARE(answerer.text(), message);
    // A refused or failed load leaves all three device parameters at their baseline values.
    QCOMPARE(params->deviceParams->triggerSource, 0);
    QCOMPARE(params->deviceParams->triggerDelay, 64.0);
    QCOMPARE(params->deviceParams->samplingRateIndex, 1);
    // With the digitizer on, a refused load leaves every register as it was, so the check comes
    // before anything is sent.
    if (digitizerOn)
        QCOMPARE(emulator.registers(), before);
}

void TestLogBookForm::runParametersNeedARun()
{
    makeForm();
    ModalAnswerer answerer;
    answerer.answerNext("OK");
    clickButton("pushButton_loadRunParameter");
    QVERIFY(answerer.answered());
    QCOMPARE(answerer.text(), QString("No run is selected."));

    // The run is made after the form is built, so the list must be updated before its row can be
    // clicked.
    makeRun(day1, 5, "five");
    m_form->updateRunList();
    clickRow(0);
    answerer.answerNext("OK");
    clickButton("pushButton_loadRunParameter");
    QVERIFY(answerer.answered());
    QCOMPARE(answerer.text(), QString("The parameter file does not exist."));
}

void TestLogBookForm::eventListOpensForSelectedRunsAndReplacesTheOldOne()
{
    shareEventListObjects();
    makeRun(day1, 4, "four");
    QVERIFY(writeRawFile(RunInfo(4, day1), 0, 1, 0, 3));
    // ".raw" files that are not run 4's: the search never reads them.
    for (const char *stray : { "notes.raw", "20240101_4_x.raw", "20240101_5_0.raw" })
        QVERIFY(ws->writeFile(QString("measurement/20240101_4/") + stray, taggedRecord(2, 0)));

    makeForm();
    // The button stays off until a run is chosen.
    QVERIFY(!widget<QPushButton>("pushButton_eventList")->isEnabled());
    clickRow(0);
    auto *button = widget<QPushButton>("pushButton_eventList");
    QVERIFY(button->isEnabled());
    button->click();
    QPointer<EventListDialog> first = m_form->findChild<EventListDialog *>();
    QVERIFY(first && first->isVisible());
    button->click();
    // The QPointer turned null, so the second click destroyed the first list instead of keeping
    // both.
    QVERIFY(!first);
    auto *second = m_form->findChild<EventListDialog *>();
    QVERIFY(second && second->isVisible());
    QCOMPARE(m_form->findChildren<EventListDialog *>().size(), 1);

    requiredChild<QPushButton>(second, "pushButton_updateList")->click();
    // A long timeout, because the search runs in the background.
    QTRY_COMPARE_WITH_TIMEOUT(requiredChild<QLabel>(second, "label_filteredEvents")->text(),
                              QString("3 events are found."), 30000);
    auto *found = requiredChild<QTableWidget>(second, "tableWidget_pulse");
    // The three found events all belong to run 4, numbered 0, 1 and 2 in column 2.
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(found->item(row, 1)->text(), QString("4"));
        QCOMPARE(found->item(row, 2)->text(), QString::number(row));
    }
}

void TestLogBookForm::oldEventListGoesBeforeTheAnalyserIsSetUp()
{
    shareEventListObjects();
    makeRun(day1, 4, "four");
    RunInfo(4, day1).makeRunDir();
    // An endless raw file keeps the search running, so its Cancel button is on when the next list
    // is requested.
    QVERIFY(writeEndlessFile(RunInfo(4, day1).rawFilePath(0)));

    QPointer<EventListDialog> first = searchInANewEventList();
    QVERIFY(first);
    auto *button = widget<QPushButton>("pushButton_eventList");
    QVERIFY(requiredChild<QPushButton>(first, "pushButton_cancelList")->isEnabled());

    // A set-up that fails still finds the old list gone, its search with it.
    params->verCalibrationParams->calibrationFile.clear();
    QString text;
    bool oldListGone = false;
    // Records, while the error box is showing, whether the old list is already gone. That proves
    // it went before the set-up was tried.
    onNextModal([&](QWidget *box) {
        oldListGone = first.isNull();
        if (auto *message = qobject_cast<QMessageBox *>(box))
            text = message->text();
        box->close();
    });
    button->click();
    QCOMPARE(text, QString("Calibration file is not specified. Edit analysis parameter."));
    QVERIFY(oldListGone);
    QVERIFY(!m_form->findChild<EventListDialog *>());

    // With the calibration file back, the same button opens a new list.
    params->verCalibrationParams->calibrationFile = ws->filePath("zero.clb2");
    button->click();
    auto *next = m_form->findChild<EventListDialog *>();
    QVERIFY(next && next->isVisible());
}

// A search hidden with its list keeps the analyser to itself: no replay may
// set it up anew while its threads read the set-up, and it lists what it
// found under the set-up it began with. A new list stops it and says so.
void TestLogBookForm::hiddenSearchKeepsTheAnalyser()
{
    shareEventListObjects();
    QStatusBar bar;
    SharedObjects::statusBar = &bar;
    // The guard clears the status bar pointer even when a failed check returns early, so no later
    // code reaches the destroyed bar.
    const auto noBar = qScopeGuard([] { SharedObjects::statusBar = nullptr; });
    makeRun(day1, 4, "four");
    const RunInfo run(4, day1);
    // Every third record has a pulse on channel 0; behind them a file the
    // search does not get through, so it is still running when it is hidden.
    QVERIFY(writeRawFile(run, 0, 4, 0, 40, [](int tag) { return tag % 3 == 0 ? 2000 : 0; }));
    QVERIFY(writeEndlessFile(run.rawFilePath(1)));
    makeForm();
    clickRow(0);
    widget<QPushButton>("pushButton_eventList")->click();
    QPointer<EventListDialog> list = m_form->findChild<EventListDialog *>();
    QVERIFY(list);
    // Only the pulses reach 50 mV on channel 0.
    requiredChild<QCheckBox>(list, "checkBox_minV_0")->setChecked(true);
    requiredChild<QDoubleSpinBox>(list, "doubleSpinBox_minV_0")->setValue(50);
    // Starts the search, hides the list with Close, waits until progress reaches 50 and checks
    // that the event search still holds the analyser.
    const auto searchHidden = [&] {
        requiredChild<QPushButton>(list, "pushButton_updateList")->click();
        requiredChild<QPushButton>(list, "pushButton_close")->click();
        QVERIFY(!list->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(requiredChild<QProgressBar>(list, "progressBar_list")->value() >= 50, 30000);
        QCOMPARE(m_analyzer->user(), Analyzer::User::eventSearch);
    };
    searchHidden();

    // No replay is offered, and a click sets nothing up.
    QVERIFY(!widget<QPushButton>("pushButton_load")->isEnabled());
    const qint64 analysed = m_analyzer->analyzedEventCount();
    clickButton("pushButton_load");
    QCOMPARE(m_analyzer->user(), Analyzer::User::eventSearch);
    QTest::qWait(200);
    QCOMPARE(m_analyzer->analyzedEventCount(), analysed);
    QCOMPARE(m_graphStatus->status(), graphStatusTexts::noData);

    // Stopped by its own Cancel, it lists the first file's finds.
    requiredChild<QPushButton>(list, "pushButton_cancelList")->click();
    // Cancel ends the search in the endless file, and the list shows the first file's finds: only
    // its every-third records pass the 50 mV limit.
    QTRY_COMPARE(requiredChild<QLabel>(list, "label_filteredEvents")->text(), QString("14 events are found."));
    QVERIFY(m_analyzer->isFree());
    QVERIFY(widget<QPushButton>("pushButton_load")->isEnabled());

    // Hidden again, it goes with the list a new "Show event list" makes.
    searchHidden();
    QVERIFY(widget<QPushButton>("pushButton_eventList")->isEnabled());
    widget<QPushButton>("pushButton_eventList")->click();
    QVERIFY(list.isNull());
    // The status bar tells the user that the hidden search was stopped, and the analyser is free
    // again.
    QCOMPARE(bar.currentMessage(), QString("The event search of the previous event list was stopped."));
    QVERIFY(m_analyzer->isFree());
    auto *next = m_form->findChild<EventListDialog *>();
    QVERIFY(next && next->isVisible());

    // The program quits with a search hidden: the list goes with the form
    // and frees the analyser without reaching the form's slots.
    list = next;
    searchHidden();
    m_form.reset();
    QVERIFY(list.isNull());
    QVERIFY(m_analyzer->isFree());
}

// The old list's export, running hidden, goes with the list a new "Show
// event list" replaces; the user is told its files were removed.
void TestLogBookForm::replacingAListDuringItsExportTellsTheUser()
{
    shareEventListObjects();
    makeRun(day1, 4, "four");
    // Many one-record files give an export long enough to still be running when the list is
    // hidden.
    QVERIFY(writeOneRecordFiles(RunInfo(4, day1), 1, 400));

    QPointer<EventListDialog> first = searchInANewEventList();
    QVERIFY(first);
    auto *button = widget<QPushButton>("pushButton_eventList");
    QTRY_COMPARE_WITH_TIMEOUT(requiredChild<QLabel>(first, "label_filteredEvents")->text(),
                              QString("400 events are found."), 30000);
    requiredChild<QLineEdit>(first, "lineEdit")->setText("replaced");
    requiredChild<QSpinBox>(first, "spinBox_size")->setValue(1);
    requiredChild<QPushButton>(first, "pushButton_export")->click();
    const QString folder = params->storageParams->eventCsvDirectory() + "replaced";
    // Waits until the export has written at least one file, so it is surely running when the list
    // is replaced.
    QTRY_VERIFY(!QDir(folder).entryList({ "voltage_*.csv" }).isEmpty());
    requiredChild<QPushButton>(first, "pushButton_close")->click();
    QVERIFY(!first->isVisible());

    ModalAnswerer answerer;
    answerer.answerNext("OK");
    button->click();
    QVERIFY(answerer.answered());
    // Exactly one box appears: the warning about the cancelled export.
    QCOMPARE(answerer.count(), 1);
    QCOMPARE(answerer.title(), QString("warning"));
    QCOMPARE(answerer.text(), "Showing a new event list cancelled the CSV export to "
                                  + QDir::toNativeSeparators(folder) + "; its files were removed.");
    QVERIFY(!first);
    // Replacing the list removed the files the export had already written.
    QCOMPARE(QDir(folder).entryList({ "voltage_*.csv" }), QStringList());
    auto *next = m_form->findChild<EventListDialog *>();
    QVERIFY(next && next->isVisible());
}

void TestLogBookForm::runAnalysisParametersAreTakenAsTheDialogShowsThem_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("taken");
    // Files written with the defaults and with values beyond every limit are both taken, clamped
    // to the dialog's limits. A missing file is refused with a warning and changes nothing.
    QTest::newRow("made with the defaults") << "defaults" << true;
    QTest::newRow("beyond every limit") << "beyond" << true;
    QTest::newRow("no file") << "none" << false;
}

void TestLogBookForm::runAnalysisParametersAreTakenAsTheDialogShowsThem()
{
    QFETCH(QString, stored);
    QFETCH(bool, taken);
    const PeakBinParams verBefore = *params->verPeakBinParams;
    const QString calibrationBefore = params->verCalibrationParams->calibrationFile;
    QStatusBar bar;
    SharedObjects::statusBar = &bar;
    // Restores the shared analysis parameters and the status bar pointer however the test ends,
    // since params outlives this test.
    const auto restore = qScopeGuard([&] {
        *params->verPeakBinParams = verBefore;
        params->verCalibrationParams->calibrationFile = calibrationBefore;
        SharedObjects::statusBar = nullptr;
    });
    *params->verPeakBinParams = analyzerTestParams();
    params->verCalibrationParams->calibrationFile = "before.clb2";

    // The file a measurement writes when it starts with these parameters.
    makeRun(day1, 6, "six");
    const RunInfo run(6, day1);
    PeakBinParams measured; // the defaults: "Max. Time (ns)" 1000
    if (stored == "beyond") {
        measured.chargeMin = -9000e-12;
        measured.chargeMax = 9000e-12;
        measured.chargeWidth = 10e-12;
        measured.voltageMin = -0.3;
        measured.voltageMax = 0.3;
        measured.timeMax = 2000;
    }
    // Written as measurement-side parameters through a separate Params object, the way a
    // measurement stores them. The form loads them into the log-book side.
    if (stored != "none") {
        Params writer;
        *writer.measPeakBinParams = measured;
        writer.measCalibrationParams->calibrationFile = "run.clb2";
        QVERIFY(writer.saveAnalysisParams(false, run.analysisParameterPath()));
    }
    // The file's bytes are kept to show afterwards that loading never rewrites it.
    const QByteArray file = ws->readFile(QDir(ws->path()).relativeFilePath(run.analysisParameterPath()));

    makeForm();
    clickRow(0);
    ModalAnswerer answerer;
    // A short wait when no box is expected and a long one when a box must appear.
    answerer.answerNext("OK", taken ? 200 : 60000);
    clickButton("pushButton_loadAnalysis");
    // The stored file stays as it was.
    QCOMPARE(ws->readFile(QDir(ws->path()).relativeFilePath(run.analysisParameterPath())), file);
    const PeakBinParams &ver = *params->verPeakBinParams;
    if (!taken) {
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.title(), QString("warning"));
        QCOMPARE(answerer.text(), QString("Failed to load analysis parameter of the run."));
        QVERIFY(ver == analyzerTestParams());
        QCOMPARE(params->verCalibrationParams->calibrationFile, QString("before.clb2"));
        return;
    }
    QVERIFY(!answerer.answered());
    QCOMPARE(bar.currentMessage(), QString("Successfully loaded."));
    QCOMPARE(params->verCalibrationParams->calibrationFile, QString("run.clb2"));
    // Taken as the dialog shows them: time from 0 up to the upper limit, charges and voltages
    // clamped to their limits by max and min, and widths and peak area kept as stored.
    QCOMPARE(ver.timeMin, 0);
    QCOMPARE(ver.timeMax, paramsKeys::timeUpperLimit);
    QCOMPARE(ver.timeWidth, measured.timeWidth);
    QCOMPARE(ver.chargeMin, std::max(measured.chargeMin, paramsKeys::chargeLowerLimit));
    QCOMPARE(ver.chargeMax, std::min(measured.chargeMax, paramsKeys::chargeUpperLimit));
    QCOMPARE(ver.chargeWidth, measured.chargeWidth);
    QCOMPARE(ver.voltageMin, std::max(measured.voltageMin, paramsKeys::voltageLowerLimit));
    QCOMPARE(ver.voltageMax, std::min(measured.voltageMax, paramsKeys::voltageUpperLimit));
    QCOMPARE(ver.peakArea, measured.peakArea);
}

void TestLogBookForm::setParametersAreTaken_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<bool>("binning");
    QTest::addColumn<bool>("calibration");
    QTest::addColumn<bool>("forLogBook");
    QTest::addColumn<QString>("workspace"); // a folder of the temporary one
    QTest::addColumn<QStringList>("box"); // title and text; none when taken
    // Binning and calibration can go to either side. A workspace path holding a literal "%1" must
    // not disturb loading. Choosing nothing, selecting no set, or a parameter file removed after
    // selection each end in a box and change nothing.
    const QString selected = "selected";
    QTest::newRow("binning for the measurement")
        << selected << true << false << false << QString() << QStringList();
    QTest::newRow("calibration for the log book")
        << selected << false << true << true << QString() << QStringList();
    QTest::newRow("both, workspace path holding %1")
        << selected << true << true << true << QString("work %1 space") << QStringList();
    QTest::newRow("nothing chosen") << selected << false << false << true << QString()
                                    << QStringList { "warning", "No item is chosen." };
    QTest::newRow("no set selected") << QString("none") << true << true << true << QString()
                                     << QStringList { "warning", "No histograms information is loaded." };
    QTest::newRow("parameter file gone") << QString("no file") << true << false << false << QString()
                                         << QStringList { "information", "Loading parameter failed." };
}

void TestLogBookForm::setParametersAreTaken()
{
    QFETCH(QString, set);
    QFETCH(bool, binning);
    QFETCH(bool, calibration);
    QFETCH(bool, forLogBook);
    QFETCH(QString, workspace);
    QFETCH(QStringList, box);
    const QString message = box.value(1);
    const PeakBinParams measBefore = *params->measPeakBinParams;
    const PeakBinParams verBefore = *params->verPeakBinParams;
    const QString measCalibrationBefore = params->measCalibrationParams->calibrationFile;
    const QString verCalibrationBefore = params->verCalibrationParams->calibrationFile;
    const auto restore = qScopeGuard([&] {
        *params->measPeakBinParams = measBefore;
        *params->verPeakBinParams = verBefore;
        params->measCalibrationParams->calibrationFile = measCalibrationBefore;
        params->verCalibrationParams->calibrationFile = verCalibrationBefore;
    });
    // Both sides start from the test parameters and their own calibration file names, so any
    // change can be traced to the chosen side.
    for (PeakBinParams *p : { params->measPeakBinParams, params->verPeakBinParams })
        *p = analyzerTestParams();
    params->measCalibrationParams->calibrationFile = "meas.clb2";
    params->verCalibrationParams->calibrationFile = "ver.clb2";
    // Moves the base directory into a workspace folder whose name holds "%1", so the set's paths
    // carry it.
    if (!workspace.isEmpty())
        params->storageParams->baseDir = ws->mkdir(workspace);

    // Set 3 of run 1, made with the default parameters.
    RunInfo run(1, day1);
    run.addRelatedHistogram(3);
    QVERIFY(run.saveInformation());
    HistogramsInfo info(3);
    info.addRelatedRun(run);
    QVERIFY(info.makeDir() && info.writeInformation());
    QJsonObject stored;
    // The set's parameter file holds default binning and "set.clb2" as its calibration file, both
    // written into the same JSON object.
    PeakBinParams().toJson(stored);
    CalibrationParams setCalibration;
    setCalibration.calibrationFile = "set.clb2";
    setCalibration.toJson(stored);
    {
        QFile file(info.parametersPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QJsonDocument(stored).toJson()) > 0);
    }

    QStatusBar bar;
    SharedObjects::statusBar = &bar;
    const auto noBar = qScopeGuard([] { SharedObjects::statusBar = nullptr; });
    makeForm();
    clickRow(0);
    // Selects the set's row unless the row tests that no set is selected.
    if (set != "none")
        widget<QTableWidget>("tableWidget_histList")->selectRow(0);
    // The file is removed after the set is selected, so only the load itself finds it gone.
    if (set == "no file")
        QVERIFY(QFile::remove(info.parametersPath()));
    widget<QRadioButton>("radioButton_hist")->click();
    widget<QCheckBox>("checkBox_binning")->setChecked(binning);
    widget<QCheckBox>("checkBox_calibration")->setChecked(calibration);
    widget<QRadioButton>(forLogBook ? "radioButton_loadForVer" : "radioButton_loadForMeas")->click();
    ModalAnswerer answerer;
    answerer.answerNext("OK", message.isEmpty() ? 200 : 60000);
    clickButton("pushButton_loadHistParam");

    PeakBinParams *target = forLogBook ? params->verPeakBinParams : params->measPeakBinParams;
    PeakBinParams *other = forLogBook ? params->measPeakBinParams : params->verPeakBinParams;
    // The side that was not chosen never changes, whatever the outcome.
    QVERIFY(*other == analyzerTestParams());
    // A calibration file name changes only on the chosen side, only when calibration is ticked and
    // only when no box appears.
    QCOMPARE(params->measCalibrationParams->calibrationFile,
             (!forLogBook && calibration && message.isEmpty()) ? QString("set.clb2") : QString("meas.clb2"));
    QCOMPARE(params->verCalibrationParams->calibrationFile,
             (forLogBook && calibration && message.isEmpty()) ? QString("set.clb2") : QString("ver.clb2"));
    if (!message.isEmpty()) {
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.title(), box.value(0));
        QCOMPARE(answerer.text(), message);
        // On any failure the chosen side keeps the test parameters.
        QVERIFY(*target == analyzerTestParams());
        return;
    }
    QVERIFY(!answerer.answered());
    QCOMPARE(bar.currentMessage(), QString("Successfully loaded."));
    if (binning) {
        // Taken as the dialog shows the defaults: "Max. Time (ns)" 994.
        QCOMPARE(target->timeMax, paramsKeys::timeUpperLimit);
        QCOMPARE(target->timeWidth, PeakBinParams().timeWidth);
        QCOMPARE(target->chargeMax, PeakBinParams().chargeMax);
    } else {
        // With binning unticked, the chosen side keeps its binning even though calibration may
        // have been taken.
        QVERIFY(*target == analyzerTestParams());
    }
}

// The generated moc file is included after this line because the Q_OBJECT class is declared in
// this source file.
VZ_TEST_MAIN(TestLogBookForm)
#include "tst_logbookform.moc"
