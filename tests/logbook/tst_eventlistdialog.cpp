/*
 * Tests EventListDialog: searching runs handed over as RunFiles, paging the table of found events,
 * showing one event's pulse through the shared analyser, and the CSV export with its question,
 * warnings, cancel and failures. Before each test, init writes three generated runs and two stray
 * ".raw" files into run A's folder, then opens a new non-modal dialog over the runs. Helpers find
 * child widgets by object name, click them and wait for a search or export to finish. Modal boxes
 * are answered through ModalAnswerer or onNextModal. Results are compared with records rebuilt by
 * record() and with the analyser's csvLine for them.
 */
#include "eventlistdialog.h"

#include "../analysis/analyzerfixture.h"
#include "analyzer.h"
#include "filesizelimit.h"
#include "modalanswerer.h"
#include "nextmodal.h"
#include "paramsworkspace.h"
#include "rawrunfixture.h"
#include "replayfixture.h"
#include "requiredchild.h"
#include "runinfo.h"
#include "sharedobjects.h"
#include "storageparams.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>

#include <memory>

namespace {

const QDate day1(2024, 3, 1);
const QDate day2(2024, 3, 2);

// Every third record has a tall pulse on channel 0 (about 62 mV), the others
// a low one (about 19 mV).
int pulseOf(int tag)
{
    // Tags 0, 3, 6, ... are tall. Run A's 150 tags give 50 tall records and run B's 30 tags give
    // 10, which is where the "60 events are found" below comes from.
    return tag % 3 == 0 ? 1000 : 300;
}

QByteArray record(int runMark, int tag)
{
    // These are the same bytes the raw files hold, so they can be compared directly with lastRaw
    // and csvLine.
    return taggedRecord(runMark, tag, pulseOf(tag));
}

} // namespace

class TestEventListDialog : public QObject, public ParamsWorkspace, public SharedAnalyzer
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        publishParams();
        QVERIFY(publishAnalyzer(makeTestAnalyzer(analyzerTestParams(), 1e-9)));
    }
    void cleanupTestCase()
    {
        withdrawAnalyzer();
        withdrawParams();
    }
    void init()
    {
        QVERIFY(renewWorkspace());
        // Run A (day 1, run 10): files 0 (tags 0-39) and 1 (40-149); run B
        // (day 1, run 9): 30 records; run C (day 2, run 1): low pulses only.
        const RunInfo a(10, day1), b(9, day1), c(1, day2);
        // Run marks 1, 2 and 3 make the records of different runs differ even when their tags are
        // equal.
        QVERIFY(writeRawFile(a, 0, 1, 0, 40, pulseOf));
        QVERIFY(writeRawFile(a, 1, 1, 40, 110, pulseOf));
        QVERIFY(writeRawFile(b, 0, 2, 0, 30, pulseOf));
        QVERIFY(writeRawFile(c, 0, 3, 0, 20, [](int) { return 300; }));
        // Not raw files of run A, though they end in ".raw": the first sorts
        // before its files, so a reader counting it would number every event
        // of A wrongly.
        QVERIFY(ws->writeFile("measurement/20240301_10/1stray.raw", recordsOf(9, 0, 7)));
        QVERIFY(ws->writeFile("measurement/20240301_10/20240301_10_x.raw", recordsOf(9, 0, 3)));
        runFiles = { a.files(), b.files(), c.files() };
        openDialog(runFiles);
    }
    // The dialog is destroyed after each test, before the next init writes its files.
    void cleanup() { dialog.reset(); }

    void startsIdleWithFiltersOff();
    void searchWaitsWhileAnotherHoldsTheAnalyser();
    void searchListsFoundEventsWithLabelsAndPages_data();
    void searchListsFoundEventsWithLabelsAndPages();
    void pulseOfAChosenEvent();
    void pulseOfAnEventAtTheStartOfTheSecondFile();
    void unreadableEventIsReportedAndNotShown();
    void exportWritesEveryFoundEvent();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void dataNamesLeavingTheFolderAreRefused_data();
    void dataNamesLeavingTheFolderAreRefused();
    void cancelledExportLeavesNoFile();
    void destroyingDuringExportStopsIt();
    void failedExportIsToldOnce_data();
    void failedExportIsToldOnce();
    void closeOnlyHides();
    void rendersAtDesignedSize();
    void foundTextAndPages_data();
    void foundTextAndPages();
    void pageBoxShowsAtMostTenThousand();
    void cancelledSearchListsTheFinishedFiles();
    void showPulseWithoutSelectionWarns();
    void pulseWindowsStopAtTheLimit();
    void exportFolderErrors_data();
    void exportFolderErrors();
    void shortReadIsNoRecord();

private:
    void openDialog(const QList<RunFiles> &runsToSearch)
    {
        dialog = std::make_unique<EventListDialog>(runsToSearch);
        // Non-modal, so show() returns and the test carries on.
        dialog->setWindowModality(Qt::NonModal);
        dialog->show();
    }
    static QByteArray recordsOf(int runMark, int first, int count)
    {
        QByteArray bytes;
        for (int tag = first; tag < first + count; ++tag)
            bytes += record(runMark, tag);
        return bytes;
    }
    template<class T> T *w(const QString &name) const { return requiredChild<T>(dialog.get(), name); }
    void click(const QString &name) const
    {
        auto *button = w<QPushButton>(name);
        // A disabled button ignores click(); this check makes the failure name the button.
        QVERIFY2(button->isEnabled(), qPrintable(name + " is disabled"));
        button->click();
    }
    void setLimit(const QString &name, double value)
    {
        // The value box is enabled only while its box is ticked, so the box is ticked first.
        w<QCheckBox>("checkBox_" + name)->setChecked(true);
        w<QDoubleSpinBox>("doubleSpinBox_" + name)->setValue(value);
    }
    // Searches and waits until the result is listed.
    void search()
    {
        click("pushButton_updateList");
        // A search is done once the search button is enabled again and the count label has text.
        QTRY_VERIFY_WITH_TIMEOUT(w<QPushButton>("pushButton_updateList")->isEnabled()
                                     && !w<QLabel>("label_filteredEvents")->text().isEmpty(),
                                 30000);
    }
    QStringList row(int r) const
    {
        auto *table = w<QTableWidget>("tableWidget_pulse");
        // Columns 0, 1 and 2 are date, run number and event number.
        return { table->item(r, 0)->text(), table->item(r, 1)->text(), table->item(r, 2)->text() };
    }
    QByteArray lastRaw() const
    {
        // lastRaw is read under its mutex and copied out.
        QMutexLocker lock(&analyzer->lastRawMutex);
        return analyzer->lastRaw;
    }
    QString exportDir(const QString &name) const
    {
        // The name is joined straight after the base with no separator, as the dialog's own text
        // in startsIdleWithFiltersOff shows.
        return QDir::cleanPath(params->storageParams->eventCsvDirectory() + name);
    }
    void exportAs(const QString &name, bool voltage)
    {
        w<QLineEdit>("lineEdit")->setText(name);
        // At 1 MB per file the ADC export fits 20 events per file.
        w<QSpinBox>("spinBox_size")->setValue(1);
        w<QRadioButton>(voltage ? "radioButton_voltage" : "radioButton_adc")->setChecked(true);
        click("pushButton_export");
    }
    // The list over a run whose every record has a raw file of its own: its
    // export takes seconds, time enough to act on it while it runs.
    bool useSlowRun()
    {
        const RunInfo slow(2, day2);
        if (!writeOneRecordFiles(slow, 4, 600))
            return false;
        dialog = std::make_unique<EventListDialog>(QList<RunFiles> { slow.files() });
        dialog->setWindowModality(Qt::NonModal);
        dialog->show();
        return true;
    }
    void waitForExport()
    {
        // The export is over once its cancel button is disabled again.
        QTRY_VERIFY_WITH_TIMEOUT(!w<QPushButton>("pushButton_cancelCsv")->isEnabled(), 30000);
    }

    std::unique_ptr<EventListDialog> dialog;
    // Runs A, B and C, as the log book hands them over.
    QList<RunFiles> runFiles;
};

void TestEventListDialog::startsIdleWithFiltersOff()
{
    QCOMPARE(dialog->windowTitle(), QString("Event List"));
    QVERIFY(!w<QCheckBox>("checkBox_maxT_7")->isChecked());
    QVERIFY(!w<QDoubleSpinBox>("doubleSpinBox_maxT_7")->isEnabled());
    w<QCheckBox>("checkBox_maxT_7")->setChecked(true);
    QVERIFY(w<QDoubleSpinBox>("doubleSpinBox_maxT_7")->isEnabled());
    QCOMPARE(w<QDoubleSpinBox>("doubleSpinBox_maxV_0")->maximum(), 999.9);
    QCOMPARE(w<QDoubleSpinBox>("doubleSpinBox_maxV_1")->maximum(), 400.0);
    QVERIFY(w<QPushButton>("pushButton_updateList")->isEnabled());
    QVERIFY(!w<QPushButton>("pushButton_cancelList")->isEnabled());
    QVERIFY(!w<QPushButton>("pushButton_showPulse")->isEnabled());
    QVERIFY(!w<QPushButton>("pushButton_export")->isEnabled());
    QVERIFY(!w<QPushButton>("pushButton_cancelCsv")->isEnabled());
    QCOMPARE(w<QTextEdit>("textEdit")->toPlainText(), QString("Input data name."));
    w<QLineEdit>("lineEdit")->setText("set1");
    // The folder is shown with native separators.
    QCOMPARE(w<QTextEdit>("textEdit")->toPlainText(),
             "Save Directory: "
                 + QDir::toNativeSeparators(params->storageParams->eventCsvDirectory() + "set1"));
    // Export stays disabled until a search has found something.
    QVERIFY(!w<QPushButton>("pushButton_export")->isEnabled()); // nothing found yet
}

// A measurement, a replay or a set load may set the analyser up anew while
// it has it: a search would read that set-up from its threads meanwhile.
void TestEventListDialog::searchWaitsWhileAnotherHoldsTheAnalyser()
{
    auto *search = w<QPushButton>("pushButton_updateList");
    QVERIFY(search->isEnabled());
    // Claiming the analyser disables search at once.
    QVERIFY(analyzer->claim(Analyzer::User::measurement));
    // Releases the claim even if a check fails before the release below.
    const auto release = qScopeGuard([this] { analyzer->release(Analyzer::User::measurement); });
    QVERIFY(!search->isEnabled());
    analyzer->release(Analyzer::User::measurement);
    QVERIFY(search->isEnabled());
}

void TestEventListDialog::searchListsFoundEventsWithLabelsAndPages_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("lastPage");
    QTest::addColumn<QStringList>("firstRow");
    QTest::addColumn<QStringList>("lastRow");
    // With the limit: 50 events of run 10, then 10 of run 9; run 1 none.
    QTest::newRow("min. voltage 40 mV")
        << true << "60 events are found." << 1 << QStringList { "20240301", "10", "0" }
        << QStringList { "20240301", "9", "27" };
    // The value stays in its box but no longer counts: all 200 records.
    QTest::newRow("limit unticked") << false << "200 events are found." << 3
                                    << QStringList { "20240301", "10", "0" }
                                    << QStringList { "20240302", "1", "19" };
}

void TestEventListDialog::searchListsFoundEventsWithLabelsAndPages()
{
    QFETCH(bool, ticked);
    QFETCH(QString, label);
    QFETCH(int, lastPage);
    QFETCH(QStringList, firstRow);
    QFETCH(QStringList, lastRow);

    setLimit("minV_0", 40.0);
    w<QCheckBox>("checkBox_minV_0")->setChecked(ticked);
    search();

    QCOMPARE(w<QLabel>("label_filteredEvents")->text(), label);
    // Pages are numbered from 0 with 50 rows each, so 60 events give pages 0 and 1, and 200 events
    // give pages 0 to 3.
    QCOMPARE(w<QSpinBox>("spinBox_maxPage")->value(), lastPage);
    QCOMPARE(w<QSpinBox>("spinBox_page")->maximum(), lastPage);
    auto *table = w<QTableWidget>("tableWidget_pulse");
    QCOMPARE(table->rowCount(), 50);
    QCOMPARE(row(0), firstRow);
    if (ticked)
        QCOMPARE(row(49), (QStringList { "20240301", "10", "147" }));
    w<QSpinBox>("spinBox_page")->setValue(lastPage);
    const int lastRows = ticked ? 10 : 50;
    QCOMPARE(table->rowCount(), lastRows);
    QCOMPARE(row(lastRows - 1), lastRow);
    if (ticked)
        QCOMPARE(row(0), (QStringList { "20240301", "9", "0" }));
    w<QSpinBox>("spinBox_page")->setValue(lastPage + 1);
    // A page past the last is clamped back to the last.
    QCOMPARE(w<QSpinBox>("spinBox_page")->value(), lastPage);
}

void TestEventListDialog::pulseOfAChosenEvent()
{
    setLimit("minV_0", 40.0);
    search();
    w<QSpinBox>("spinBox_page")->setValue(1);
    auto *table = w<QTableWidget>("tableWidget_pulse");
    QVERIFY(!w<QPushButton>("pushButton_showPulse")->isEnabled());
    table->selectRow(3);
    // Page 1 starts at the 51st found event, and its rows 0 to 9 are run 9's tall tags 0, 3, ...,
    // 27, so row 3 is tag 9.
    QCOMPARE(row(3), (QStringList { "20240301", "9", "9" }));
    const int windows = analyzer->openGraphDialogCount();
    click("pushButton_showPulse");
    QCOMPARE(lastRaw(), record(2, 9));
    QCOMPARE(analyzer->openGraphDialogCount(), windows + 1);

    // A double click shows its own row, whatever is selected.
    table->scrollToItem(table->item(5, 2));
    const QRect cell = table->visualItemRect(table->item(5, 2));
    // The press and the double click both land on row 5, which is tag 15 of run 9.
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(lastRaw(), record(2, 15));
    QCOMPARE(analyzer->openGraphDialogCount(), windows + 2);
}

void TestEventListDialog::pulseOfAnEventAtTheStartOfTheSecondFile()
{
    // Event 40 is the first record of file 1 and event 39 the last of file 0. The stray files must
    // not shift this numbering.
    dialog->showPulse(day1, 10, 40);
    QCOMPARE(lastRaw(), record(1, 40));
    dialog->showPulse(day1, 10, 39);
    QCOMPARE(lastRaw(), record(1, 39));
}

void TestEventListDialog::unreadableEventIsReportedAndNotShown()
{
    const RunInfo broken(4, day2);
    // Two whole records and 9000 bytes of a third.
    QVERIFY(writeRawFile(broken, 0, 4, 0, 2, 9000)); // two records and part of a third
    dialog->showPulse(day1, 10, 1);
    const QByteArray before = lastRaw();
    const int windows = analyzer->openGraphDialogCount();

    // Event 2 is the partial record, 3 lies past the end of the file and -1 is negative.
    for (int event : { 2, 3, -1 }) {
        ModalAnswerer answerer;
        answerer.answerNext("OK");
        dialog->showPulse(day2, 4, event);
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.title(), QString("warning"));
        QCOMPARE(answerer.text(), QString("Failed to read the selected event. The file may be broken."));
    }
    // A refused event neither replaces the last record nor opens a window.
    QCOMPARE(lastRaw(), before);
    QCOMPARE(analyzer->openGraphDialogCount(), windows);
}

void TestEventListDialog::exportWritesEveryFoundEvent()
{
    setLimit("minV_0", 40.0);
    search();
    exportAs("sets/first", false);
    // Search is disabled while an export runs.
    QVERIFY(!w<QPushButton>("pushButton_updateList")->isEnabled());
    waitForExport();
    QCOMPARE(w<QProgressBar>("progressBar_csv")->value(), 100);

    const QString dir = exportDir("sets/first");
    QCOMPARE(QDir(dir).entryList(QDir::Files, QDir::Name),
             (QStringList { "adc_0.csv", "adc_1.csv", "adc_2.csv" }));
    const QStringList third = csvFileLines(dir + "/adc_2.csv");
    QCOMPARE(third.size(), 20);
    // Positions 40-49 are run 10's events 120-147, then run 9's from 0.
    QCOMPARE(third.at(0) + '\n', analyzer->csvLine(record(1, 120), false));
    QCOMPARE(third.at(10) + '\n', analyzer->csvLine(record(2, 0), false));
    QCOMPARE(third.at(19) + '\n', analyzer->csvLine(record(2, 27), false));
    QVERIFY(w<QPushButton>("pushButton_updateList")->isEnabled());
}

void TestEventListDialog::overwriteQuestion_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("cancel") << "Cancel";
    QTest::newRow("overwrite") << "Overwrite";
}

void TestEventListDialog::overwriteQuestion()
{
    QFETCH(QString, answer);
    // No limit is ticked, so all 200 events are found.
    search();
    const QString dir = exportDir("again");
    QVERIFY(QDir().mkpath(dir));
    for (const char *name : { "adc_42.csv", "voltage_0.csv" }) {
        QFile f(dir + '/' + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old\n");
    }

    ModalAnswerer answerer;
    answerer.answerNext(answer);
    exportAs("again", false);
    QVERIFY(answerer.answered());
    QCOMPARE(answerer.title(), QString("question"));
    QCOMPARE(
        answerer.text(),
        QString("The export directory contains csv files. Are you sure you want to overwrite the files?"));
    if (answer == "Cancel") {
        QVERIFY(!w<QPushButton>("pushButton_cancelCsv")->isEnabled());
        // After Cancel no export starts and the old files are left untouched.
        QCOMPARE(QDir(dir).entryList(QDir::Files), (QStringList { "adc_42.csv", "voltage_0.csv" }));
        return;
    }
    waitForExport();
    const QStringList files = QDir(dir).entryList(QDir::Files);
    QVERIFY(!files.contains("adc_42.csv"));
    QVERIFY(files.contains("voltage_0.csv"));
    // The stale adc_42 has gone and voltage_0 is kept: 200 events at 20 per file make 10 ADC
    // files, plus that one.
    QCOMPARE(files.size(), 11); // 200 events, 20 per file, and the other kind's

    // Only files of the chosen kind are asked about.
    ModalAnswerer none;
    none.answerNext("Cancel", 200);
    exportAs("again2", true);
    waitForExport();
    QVERIFY(!none.answered());
}

void TestEventListDialog::dataNamesLeavingTheFolderAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("allowed");
    // Each name, with whether exportFolder keeps it inside the base folder.
    QTest::newRow("plain") << "run set" << true;
    QTest::newRow("subfolder") << "a/b" << true;
    QTest::newRow("dots in a name") << "a..b/..c" << true;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("parent inside") << "a/../../b" << false;
    QTest::newRow("backslash parent") << "a\\..\\..\\b" << false;
    QTest::newRow("absolute") << QDir::rootPath() + "tmp/x" << false;
}

void TestEventListDialog::dataNamesLeavingTheFolderAreRefused()
{
    QFETCH(QString, name);
    QFETCH(bool, allowed);
    const QString base = params->storageParams->eventCsvDirectory();
    // exportFolder returns the base and name joined, or an empty string for a name that would
    // leave the base.
    QCOMPARE(EventListDialog::exportFolder(base, name), allowed ? base + name : QString());
    if (allowed)
        return;

    search();
    ModalAnswerer answerer;
    answerer.answerNext("OK");
    exportAs(name, false);
    QVERIFY(answerer.answered());
    QCOMPARE(answerer.title(), QString("warning"));
    QVERIFY(!w<QPushButton>("pushButton_cancelCsv")->isEnabled());
    // A refused name is turned away before the base folder is even created.
    QVERIFY(!QFileInfo::exists(base));
}

void TestEventListDialog::cancelledExportLeavesNoFile()
{
    QVERIFY(useSlowRun());
    search();
    exportAs("cancelled", false);
    const QString dir = exportDir("cancelled");
    // Waits until the export has written a file before cancelling.
    QTRY_VERIFY(!QDir(dir).entryList({ "adc_*.csv" }).isEmpty());
    const int shown = w<QProgressBar>("progressBar_csv")->value();
    click("pushButton_cancelCsv");
    // The files are gone as soon as the click returns.
    QCOMPARE(QDir(dir).entryList({ "adc_*.csv" }), QStringList());
    QVERIFY(w<QPushButton>("pushButton_export")->isEnabled());
    QVERIFY(!w<QPushButton>("pushButton_cancelCsv")->isEnabled());
    // Given time to arrive, no late progress reaches 100, and the bar never goes back below the
    // value shown before the cancel.
    QTest::qWait(150);
    QVERIFY(w<QProgressBar>("progressBar_csv")->value() < 100);
    QVERIFY(w<QProgressBar>("progressBar_csv")->value() >= shown);
}

void TestEventListDialog::destroyingDuringExportStopsIt()
{
    QVERIFY(useSlowRun());
    search();
    exportAs("dropped", true);
    const QString dir = exportDir("dropped");
    QTRY_VERIFY(!QDir(dir).entryList({ "voltage_*.csv" }).isEmpty());
    // Destroying the dialog mid-export removes its files by the time reset returns.
    dialog.reset();
    QCOMPARE(QDir(dir).entryList({ "voltage_*.csv" }), QStringList());
}

void TestEventListDialog::failedExportIsToldOnce_data()
{
    QTest::addColumn<bool>("fileSizeLimit");
    QTest::addColumn<QString>("text");
    // A folder named adc_0.csv stands where the first file would go.
    QTest::newRow("folder in the way of the first file") << false << "could not open %1/adc_0.csv";
    QTest::newRow("file size limit") << true << "could not write %1/adc_";
}

void TestEventListDialog::failedExportIsToldOnce()
{
    QFETCH(bool, fileSizeLimit);
    QFETCH(QString, text);
    search();
    const QString dir = exportDir("failing");
    if (!fileSizeLimit)
        QVERIFY(QDir().mkpath(dir + "/adc_0.csv"));

    // The second answerer must stay unanswered, which shows the failure was told only once.
    ModalAnswerer told, again;
    told.answerNext("OK");
    again.answerNext("OK");
    {
        std::unique_ptr<FileSizeLimit> limit(fileSizeLimit ? new FileSizeLimit : nullptr);
        exportAs("failing", false);
        waitForExport();
    }
    QVERIFY(told.answered());
    QCOMPARE(told.title(), QString("warning"));
    QVERIFY2(told.text().startsWith(text.arg(dir)), qPrintable(told.text()));
    QVERIFY2(!again.answered(), qPrintable(again.text()));
    QVERIFY(w<QProgressBar>("progressBar_csv")->value() < 100);
    QVERIFY(w<QPushButton>("pushButton_export")->isEnabled());
}

void TestEventListDialog::closeOnlyHides()
{
    search();
    // The QPointer becomes null if the dialog is deleted.
    QPointer<EventListDialog> alive(dialog.get());
    click("pushButton_close");
    QVERIFY(alive);
    QVERIFY(!dialog->isVisible());
    // Hiding keeps the result.
    QCOMPARE(w<QLabel>("label_filteredEvents")->text(), QString("200 events are found."));
}

void TestEventListDialog::rendersAtDesignedSize()
{
    search();
    dialog->resize(778, 510);
    QCOMPARE(dialog->size(), QSize(778, 510));
    QImage image(dialog->size(), QImage::Format_ARGB32);
    dialog->render(&image);
    QDir().mkpath("/tmp/shots/w22");
    image.save("/tmp/shots/w22/eventlist.png");
    w<QTabWidget>("tabWidget_event")->setCurrentIndex(1);
    dialog->render(&image);
    image.save("/tmp/shots/w22/eventlist_csv.png");
    for (const char *name :
         { "pushButton_export", "pushButton_showPulse", "tableWidget_pulse", "groupBox" }) {
        auto *child = w<QWidget>(name);
        QVERIFY2(child->width() >= child->minimumSizeHint().width(), name);
    }
}

void TestEventListDialog::foundTextAndPages_data()
{
    QTest::addColumn<QStringList>("runs");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("lastPage");
    QTest::addColumn<int>("lastPageRows");
    // With a minimum of 40 mV on channel 0: run A has 50 tall pulses, run D
    // (written below) one, run C none.
    QTest::newRow("no file") << QStringList {} << "No event is found." << 0 << 0;
    QTest::newRow("no record passes") << QStringList { "C" } << "No event is found." << 0 << 0;
    QTest::newRow("one") << QStringList { "D" } << "1 event is found." << 0 << 1;
    QTest::newRow("fifty") << QStringList { "A" } << "50 events are found." << 0 << 50;
    // A and D together give 51 events: page 0 holds 50 and page 1 holds the last one.
    QTest::newRow("fifty-one") << QStringList { "A", "D" } << "51 events are found." << 1 << 1;
}

void TestEventListDialog::foundTextAndPages()
{
    QFETCH(QStringList, runs);
    QFETCH(QString, label);
    QFETCH(int, lastPage);
    QFETCH(int, lastPageRows);
    const RunInfo d(4, day2);
    // The file's events are numbered from 0, so tag 3, the only tall one, is event 2.
    QVERIFY(writeRawFile(d, 0, 4, 1, 3, pulseOf)); // tags 1 to 3: event 2 alone is tall
    const QMap<QString, RunFiles> filesOf { { "A", runFiles.at(0) },
                                            { "C", runFiles.at(2) },
                                            { "D", d.files() } };
    QList<RunFiles> chosen;
    for (const QString &run : runs)
        chosen += filesOf.value(run);
    openDialog(chosen);
    setLimit("minV_0", 40.0);
    w<QLineEdit>("lineEdit")->setText("found");
    search();

    QCOMPARE(w<QLabel>("label_filteredEvents")->text(), label);
    QCOMPARE(w<QSpinBox>("spinBox_maxPage")->value(), lastPage);
    // A new search shows page 0.
    QCOMPARE(w<QSpinBox>("spinBox_page")->value(), 0);
    QCOMPARE(w<QSpinBox>("spinBox_page")->maximum(), lastPage);
    auto *table = w<QTableWidget>("tableWidget_pulse");
    // The first page is full whenever there is more than one page.
    QCOMPARE(table->rowCount(), lastPage == 0 ? lastPageRows : 50);
    // Export is enabled only when something was found.
    QCOMPARE(w<QPushButton>("pushButton_export")->isEnabled(), lastPageRows > 0);
    w<QSpinBox>("spinBox_page")->setValue(lastPage);
    QCOMPARE(table->rowCount(), lastPageRows);
    if (!runs.isEmpty() && runs.last() == "D")
        QCOMPARE(row(lastPageRows - 1), (QStringList { "20240302", "4", "2" }));
}

void TestEventListDialog::pageBoxShowsAtMostTenThousand()
{
    // 500,051 records without a pulse, all found with no limit ticked: last
    // page 10001, beyond what the page-count box shows.
    const RunInfo e(5, day2);
    e.makeRunDir();
    QFile sparse(e.rawFilePath(0));
    QVERIFY(sparse.open(QIODevice::WriteOnly));
    // resize fills the file with zeros. 500051 events at 50 per page make the last page index
    // 10001, which holds one row.
    QVERIFY(sparse.resize(qint64(EventRecordBuilder::recordSize) * 500051));
    sparse.close();
    openDialog({ e.files() });
    click("pushButton_updateList");
    // Every record is read and analysed, so the timeout is long.
    QTRY_VERIFY_WITH_TIMEOUT(!w<QLabel>("label_filteredEvents")->text().isEmpty(), 600000);

    QCOMPARE(w<QLabel>("label_filteredEvents")->text(), QString("500051 events are found."));
    // The page-count box stops at 10000, while the page box itself still goes up to 10001.
    QCOMPARE(w<QSpinBox>("spinBox_maxPage")->value(), 10000);
    QCOMPARE(w<QSpinBox>("spinBox_page")->maximum(), 10001);
    w<QSpinBox>("spinBox_page")->setValue(10001);
    QCOMPARE(w<QSpinBox>("spinBox_page")->value(), 10001);
    QCOMPARE(w<QTableWidget>("tableWidget_pulse")->rowCount(), 1);
    QCOMPARE(row(0), (QStringList { "20240302", "5", "500050" }));
}

void TestEventListDialog::cancelledSearchListsTheFinishedFiles()
{
    // Run B's file, then one far too long to finish.
    const RunInfo f(6, day2);
    f.makeRunDir();
    // A file the search cannot finish within the test.
    QVERIFY(writeEndlessFile(f.rawFilePath(0)));
    openDialog({ runFiles.at(1), f.files() });
    click("pushButton_updateList");
    QVERIFY(w<QPushButton>("pushButton_cancelList")->isEnabled());
    QVERIFY(!w<QPushButton>("pushButton_updateList")->isEnabled());
    // Half way: the first of the two files is done.
    QTRY_VERIFY_WITH_TIMEOUT(w<QProgressBar>("progressBar_list")->value() >= 50, 60000);
    click("pushButton_cancelList");
    QTRY_VERIFY_WITH_TIMEOUT(!w<QLabel>("label_filteredEvents")->text().isEmpty(), 60000);

    // Only run B's file finished. With no limit ticked, all 30 of its records are listed.
    QCOMPARE(w<QLabel>("label_filteredEvents")->text(), QString("30 events are found."));
    QCOMPARE(row(0), (QStringList { "20240301", "9", "0" }));
    QVERIFY(w<QPushButton>("pushButton_updateList")->isEnabled());
    QVERIFY(!w<QPushButton>("pushButton_cancelList")->isEnabled());
}

void TestEventListDialog::showPulseWithoutSelectionWarns()
{
    search();
    dialog->showPulse(day1, 10, 1);
    const QByteArray before = lastRaw();
    const int windows = analyzer->openGraphDialogCount();
    auto *table = w<QTableWidget>("tableWidget_pulse");
    QVERIFY(!w<QPushButton>("pushButton_showPulse")->isEnabled());

    // Nothing chosen yet; then a row chosen on a page that is left again.
    for (bool leftPage : { false, true }) {
        if (leftPage) {
            table->selectRow(2);
            QVERIFY(w<QPushButton>("pushButton_showPulse")->isEnabled());
            // Changing the page drops the selection and disables the button again.
            w<QSpinBox>("spinBox_page")->setValue(1);
            QVERIFY(!w<QPushButton>("pushButton_showPulse")->isEnabled());
        }
        ModalAnswerer answerer;
        answerer.answerNext("OK");
        // The slot is called directly, because clicking the disabled button would do nothing.
        QVERIFY(QMetaObject::invokeMethod(dialog.get(), "showSelectedPulse"));
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.title(), QString("warning"));
        QCOMPARE(answerer.text(), QString("No event is selected."));
    }
    QCOMPARE(lastRaw(), before);
    QCOMPARE(analyzer->openGraphDialogCount(), windows);
}

void TestEventListDialog::pulseWindowsStopAtTheLimit()
{
    // Each event of run 10 opens one more graph window, until the limit is reached.
    for (int event = 0; analyzer->openGraphDialogCount() < Analyzer::maxGraphWindows; ++event)
        dialog->showPulse(day1, 10, event);
    ModalAnswerer answerer;
    answerer.answerNext("OK");
    dialog->showPulse(day1, 9, 5);
    QVERIFY(answerer.answered());
    QCOMPARE(answerer.title(), QString("warning"));
    QCOMPARE(answerer.text(), QString("You can display up to 10 graphs."));
    QCOMPARE(analyzer->openGraphDialogCount(), Analyzer::maxGraphWindows);
    // The record was read before the window was refused, and stays.
    QCOMPARE(lastRaw(), record(2, 5));
}

void TestEventListDialog::exportFolderErrors_data()
{
    QTest::addColumn<bool>("removable");
    QTest::addColumn<QString>("message");
    QTest::newRow("folder cannot be made") << true << "Failed to create the export directory.";
    QTest::newRow("old file cannot be removed")
        << false << "Failed to remove the existing csv files. Please set another export directory.";
}

void TestEventListDialog::exportFolderErrors()
{
    QFETCH(bool, removable);
    QFETCH(QString, message);
    search();
    QString name = "kept";
    if (removable) {
        // A file where the folder's parent would be: no one can make it.
        QVERIFY(ws->writeFile("event_csv/blocked", "not a folder"));
        name = "blocked/inner";
    } else {
        for (const char *file : { "adc_0.csv", "adc_1.csv" })
            QVERIFY(ws->writeFile(QString("event_csv/kept/") + file, "old\n"));
    }
    const QString dir = exportDir(name);

    // The overwrite question comes first when there is something to
    // overwrite; the first file goes while it is asked, so its removal fails.
    bool asked = false;
    if (!removable) {
        // While the question is shown, this removes adc_0.csv, so the dialog's own removal of it
        // fails once Overwrite is clicked.
        onNextModal([&asked, dir](QWidget *box) {
            asked = true;
            QFile::remove(dir + "/adc_0.csv");
            for (QAbstractButton *b : box->findChildren<QAbstractButton *>()) {
                if (b->text() == "Overwrite") {
                    b->click();
                    return;
                }
            }
        });
    }
    ModalAnswerer answerer;
    answerer.answerNext("OK");
    exportAs(name, false);
    QCOMPARE(asked, !removable);
    QVERIFY(answerer.answered());
    QCOMPARE(answerer.title(), QString("warning"));
    QCOMPARE(answerer.text(), message);
    QVERIFY(!w<QPushButton>("pushButton_cancelCsv")->isEnabled());
    QVERIFY(w<QPushButton>("pushButton_export")->isEnabled());
    if (!removable) // stopped at the first failure
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList { "adc_1.csv" });
}

void TestEventListDialog::shortReadIsNoRecord()
{
    // One whole record, then part of a second.
    QVERIFY(ws->writeFile("short.raw", record(5, 0) + record(5, 1).left(9000)));
    const QString path = ws->filePath("short.raw");
    QCOMPARE(EventListDialog::readRecord(path, 0), record(5, 0));
    // A partial record, an index past the end, a negative index and a missing file all give an
    // empty array.
    QCOMPARE(EventListDialog::readRecord(path, 1), QByteArray());
    QCOMPARE(EventListDialog::readRecord(path, 2), QByteArray());
    QCOMPARE(EventListDialog::readRecord(path, -1), QByteArray());
    QCOMPARE(EventListDialog::readRecord(ws->filePath("missing.raw"), 0), QByteArray());
}

VZ_TEST_MAIN(TestEventListDialog)
#include "tst_eventlistdialog.moc"
