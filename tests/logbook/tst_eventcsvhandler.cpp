/*
 * Tests the export of found events to numbered CSV files by EventCSVHandler. Each test writes
 * generated runs with the rawrun fixture helpers, fills a Result with the four lists the handler
 * reads, runs the handler on its own thread and compares every written line with the shared
 * analyser's csvLine for the same record. Params and one shared Analyzer are published once for
 * the whole case, and each test gets a fresh workspace with an "out" folder. The tests cover how
 * lines are split over files, their order across runs and raw files, skipped events, cancel, a
 * failed write and a calibration changed while the export runs.
 */
#include "eventcsvhandler.h"

#include "../analysis/analyzerfixture.h"
#include "analyzer.h"
#include "calibrationtable.h"
#include "filesizelimit.h"
#include "loadinghandler.h"
#include "paramsworkspace.h"
#include "rawrunfixture.h"
#include "runinfo.h"
#include "sharedobjects.h"
#include "storageparams.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>

#include <memory>

namespace {

// Two days, so a test can hand over runs that differ in date as well as in number.
const QDate day1(2024, 3, 1);
const QDate day2(2024, 3, 2);

// The four result lists of a search, as the event list owns them.
struct Result
{
    QStringList dates;
    QStringList runNumbers;
    QList<int> runStarts;
    QList<int> events;

    // Appends one run and its found events. For example, addRun(d, 7, range(0, 30)) followed by
    // addRun(d, 9, {}) gives runStarts {0, 30}, so a run with no events starts where the next one
    // starts.
    void addRun(QDate date, int number, const QList<int> &found)
    {
        dates << date.toString(QStringLiteral("yyyyMMdd"));
        runNumbers << QString::number(number);
        // The index in events where this run's events begin, taken before they are appended.
        runStarts << int(events.size());
        events << found;
    }
};

// Returns first, first + 1, ..., first + count - 1, or an empty list when count is 0 or less.
QList<int> range(int first, int count)
{
    QList<int> r;
    for (int i = first; i < first + count; ++i)
        r << i;
    return r;
}

} // namespace

class TestEventCSVHandler : public QObject, public ParamsWorkspace, public SharedAnalyzer
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        publishParams();
        // expectedLine calls analyzer->csvLine, so the analyser must be published before any test
        // runs.
        QVERIFY(publishAnalyzer(std::make_unique<Analyzer>()));
    }
    void cleanupTestCase()
    {
        // Withdrawn in the reverse order of publishing.
        withdrawAnalyzer();
        withdrawParams();
    }
    void init()
    {
        // The tests count the files in out, so each test needs a workspace that holds only what it
        // writes itself.
        QVERIFY(renewWorkspace());
        out = ws->mkdir(QStringLiteral("out"));
    }

    void eventsPerFile_data();
    void eventsPerFile();
    void splitsOneRunIntoNumberedFiles_data();
    void splitsOneRunIntoNumberedFiles();
    void twoRunsAcrossRawFilesGiveExactLines_data();
    void twoRunsAcrossRawFilesGiveExactLines();
    void eventsMissingFromTheRawFilesAreLeftOut();
    void cancelLeavesNoFileOfTheKind();
    void linesKeepTheCalibrationOfTheStart();
    void fileThatCannotBeWrittenStopsTheExport_data();
    void fileThatCannotBeWrittenStopsTheExport();

private:
    // Runs the export to its end; the progress values it emitted.
    QList<int> exportAll(Result &r, int maxMB, bool voltage)
    {
        EventCSVHandler handler(&r.dates, &r.runNumbers, &r.runStarts, &r.events, 4);
        handler.maxCsvSizeMB = maxMB;
        handler.voltage = voltage;
        handler.exportDirectory = out;
        // The spy must exist before start(), or it misses progress emitted early. QSignalSpy
        // connects directly, so it also records emissions made on the handler's thread.
        QSignalSpy progress(&handler, &EventCSVHandler::progressUpdated);
        handler.start();
        // Blocks until the thread ends, so the spy holds every progress value by the time it is
        // read below.
        handler.wait();
        QList<int> values;
        for (const QList<QVariant> &args : std::as_const(progress))
            values << args.at(0).toInt();
        return values;
    }
    QStringList linesOf(const QString &name) const { return csvFileLines(QDir(out).filePath(name)); }
    QString expectedLine(int runMark, int tag, bool voltage) const
    {
        // Built the same way as writeRawFile's records, with no pulse. csvLine ends in a line
        // feed, and csvFileLines drops line feeds, so chop removes that last character to make the
        // two comparable.
        QString line = analyzer->csvLine(taggedRecord(runMark, tag), voltage);
        line.chop(1);
        return line;
    }
    // The lines of every file of an export, in file order.
    QStringList exportedLines(int files, bool voltage) const
    {
        // A file that is missing adds "<missing>" to the list, so a missing file shows up as a
        // mismatch instead of being skipped.
        QStringList lines;
        for (int k = 0; k < files; ++k)
            lines += linesOf(EventCSVHandler::fileName(k, voltage));
        return lines;
    }

    QString out;
};

void TestEventCSVHandler::eventsPerFile_data()
{
    QTest::addColumn<int>("mb");
    QTest::addColumn<bool>("voltage");
    QTest::addColumn<int>("expected");
    // For the same size the mV export fits fewer events per file than the ADC export.
    QTest::newRow("1 MB ADC") << 1 << false << 20;
    QTest::newRow("1 MB mV") << 1 << true << 13;
    QTest::newRow("500 MB ADC") << 500 << false << 10172;
    QTest::newRow("500 MB mV") << 500 << true << 6781;
}

void TestEventCSVHandler::eventsPerFile()
{
    QFETCH(int, mb);
    QFETCH(bool, voltage);
    QFETCH(int, expected);
    // A static method, so it can be checked without making a handler.
    QCOMPARE(EventCSVHandler::eventsPerFile(mb, voltage), expected);
}

void TestEventCSVHandler::splitsOneRunIntoNumberedFiles_data()
{
    QTest::addColumn<bool>("voltage");
    QTest::addColumn<int>("events");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("lines");
    // 45 ADC events at 20 per file give 20, 20 and 5 lines; 27 mV events at 13 per file give 13,
    // 13 and 1.
    QTest::newRow("ADC 45") << false << 45 << QStringList { "adc_0.csv", "adc_1.csv", "adc_2.csv" }
                            << QList<int> { 20, 20, 5 };
    QTest::newRow("mV 27") << true << 27 << QStringList { "voltage_0.csv", "voltage_1.csv", "voltage_2.csv" }
                           << QList<int> { 13, 13, 1 };
}

void TestEventCSVHandler::splitsOneRunIntoNumberedFiles()
{
    QFETCH(bool, voltage);
    QFETCH(int, events);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, lines);

    const RunInfo run(3, day1);
    // A single raw file holds tags 0 to events - 1 with run mark 1, and every one of those events
    // is marked as found.
    QVERIFY(writeRawFile(run, 0, 1, 0, events));
    Result r;
    r.addRun(day1, 3, range(0, events));
    const QList<int> progress = exportAll(r, 1, voltage);

    // The list is sorted by name; at most three files means adc_10 cannot sort before adc_2 here.
    QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name), names);
    // The tag keeps counting across files, so line i of file k must be tag 20k + i in the ADC
    // case. This checks that lines stay in order across the split.
    int tag = 0;
    for (int k = 0; k < names.size(); ++k) {
        const QStringList got = linesOf(names.at(k));
        QCOMPARE(got.size(), lines.at(k));
        for (const QString &line : got) {
            // 8191 commas means 8192 fields on each line.
            QCOMPARE(line.count(QLatin1Char(',')), 8191);
            QCOMPARE(line, expectedLine(1, tag++, voltage));
        }
    }
    // Progress must end at 100, and no earlier value may reach 100.
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), 100);
    for (int i = 0; i + 1 < progress.size(); ++i)
        QVERIFY2(progress.at(i) < 100, "100 before the last file was complete");
}

void TestEventCSVHandler::twoRunsAcrossRawFilesGiveExactLines_data()
{
    QTest::addColumn<bool>("voltage");
    QTest::newRow("ADC") << false;
    QTest::newRow("mV") << true;
}

// Run A: files 0 (12 records) and 1 (18). Run B: files 2 (10) and 10 (20),
// which its folder lists as 10 before 2. A run without events sits between.
// The voltage export fits 13 events per file, the ADC one 20.
void TestEventCSVHandler::twoRunsAcrossRawFilesGiveExactLines()
{
    QFETCH(bool, voltage);
    const RunInfo a(7, day1), b(12, day2);
    QVERIFY(writeRawFile(a, 0, 1, 0, 12));
    QVERIFY(writeRawFile(a, 1, 1, 12, 18));
    // File 10 holds tags 0-19 and file 2 holds tags 20-29. The expected lines list run B's tags in
    // order 0 to 29, so the export must read file 10 before file 2.
    QVERIFY(writeRawFile(b, 10, 2, 0, 20));
    QVERIFY(writeRawFile(b, 2, 2, 20, 10));
    Result r;
    r.addRun(day1, 7, range(0, 30));
    // Run 9 has no events and no raw files; it must add no lines and must not shift the file
    // split.
    r.addRun(day1, 9, {});
    r.addRun(day2, 12, range(0, 30));
    exportAll(r, 1, voltage);

    QStringList expected;
    for (int tag = 0; tag < 30; ++tag)
        expected << expectedLine(1, tag, voltage);
    for (int tag = 0; tag < 30; ++tag)
        expected << expectedLine(2, tag, voltage);
    // The 60 lines must all differ, so a line taken from the wrong record or run cannot match by
    // chance.
    QCOMPARE(QSet<QString>(expected.cbegin(), expected.cend()).size(), 60);

    const int perFile = voltage ? 13 : 20;
    // Rounds up. In ADC, 60 events at 20 per file make 3 files. In mV, 72 / 13 makes 5 files: four
    // of 13 lines and one of 8.
    const int files = (60 + perFile - 1) / perFile;
    QCOMPARE(QDir(out).entryList(QDir::Files).size(), files);
    for (int k = 0; k < files; ++k) {
        const QStringList got = linesOf(EventCSVHandler::fileName(k, voltage));
        // mid returns fewer than perFile lines for the last, shorter file.
        QCOMPARE(got, expected.mid(k * perFile, perFile));
    }
}

void TestEventCSVHandler::eventsMissingFromTheRawFilesAreLeftOut()
{
    const RunInfo run(4, day1);
    // Gives 3 records followed by 5000 bytes of a partial record.
    QVERIFY(writeRawFile(run, 0, 1, 0, 3, 5000)); // 3 records and a partial one
    Result r;
    // Events 0 and 2 exist. Event 3 is the partial record and event 40 lies past the end of the
    // file; both are dropped without a line.
    r.addRun(day1, 4, { 0, 2, 3, 40 });
    // Nothing was written for this run.
    r.addRun(day2, 1, { 0 }); // a run whose folder is gone
    const QList<int> progress = exportAll(r, 1, false);
    // Skipped events are not a failure: the export still reaches 100.
    QCOMPARE(progress.last(), 100);
    QCOMPARE(linesOf(QStringLiteral("adc_0.csv")),
             QStringList({ expectedLine(1, 0, false), expectedLine(1, 2, false) }));
}

void TestEventCSVHandler::cancelLeavesNoFileOfTheKind()
{
    const RunInfo run(5, day1);
    QVERIFY(writeOneRecordFiles(run, 1, 400));
    // One file of the other kind and one stale file of the kind being exported.
    QVERIFY(ws->writeFile(QStringLiteral("out/voltage_0.csv"), "other kind\n"));
    QVERIFY(ws->writeFile(QStringLiteral("out/adc_77.csv"), "stale\n"));
    Result r;
    // 400 events at 20 per file.
    r.addRun(day1, 5, range(0, 400)); // 20 files

    EventCSVHandler handler(&r.dates, &r.runNumbers, &r.runStarts, &r.events, 4);
    handler.exportDirectory = out;
    QSignalSpy progress(&handler, &EventCSVHandler::progressUpdated);
    handler.start();
    // Waits until an ADC file exists, so the cancel comes while the export is running.
    QTRY_VERIFY(!QDir(out).entryList({ QStringLiteral("adc_*.csv") }).isEmpty());
    // The check right after this one shows that cancel returns only once the thread has stopped.
    handler.cancel();

    QVERIFY(!handler.isRunning());
    // No ADC file is left, the stale adc_77 included.
    QCOMPARE(QDir(out).entryList({ QStringLiteral("adc_*.csv") }), QStringList());
    // The file of the other kind is kept.
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList { QStringLiteral("voltage_0.csv") });
    for (const QList<QVariant> &args : std::as_const(progress))
        QVERIFY(args.at(0).toInt() < 100);
}

// A replay started while an export runs sets the shared analyser up anew:
// its calibration is reloaded (here from a file changed meanwhile) and its
// workers analyse records. The export's lines keep the calibration the
// export was started with.
void TestEventCSVHandler::linesKeepTheCalibrationOfTheStart()
{
    // Offsets that differ from cell to cell, so the decoded counts differ.
    CalibrationTable atStart, changed;
    // The tables are allocated before any cell offset is set.
    atStart.allocate();
    changed.allocate();
    for (int ch = 0; ch < 8; ++ch) {
        for (int cell = 0; cell < 1024; ++cell) {
            atStart.setCellOffset(ch, cell, cell % 7);
            changed.setCellOffset(ch, cell, (cell * 3) % 11);
        }
    }
    const QString calibration = ws->filePath("calibration.clb2");
    QVERIFY(atStart.save(calibration));
    // The analyser is set up with the starting calibration before the export starts.
    analyzer->setAnalysisParams(analyzerTestParams());
    analyzer->setCalibrationParams(calibration);
    QVERIFY(analyzer->loadCalibration());

    const RunInfo run(6, day1);
    QVERIFY(writeOneRecordFiles(run, 1, 200)); // half a second of export at least
    Result r;
    r.addRun(day1, 6, range(0, 200));
    QStringList expected;
    // Expected lines follow the run's file order, with file i holding tag i. They are built now,
    // while the starting calibration is still loaded.
    for (int index : run.rawFileIndices())
        expected << expectedLine(1, index, false);

    EventCSVHandler handler(&r.dates, &r.runNumbers, &r.runStarts, &r.events, 4);
    handler.exportDirectory = out;
    handler.start();
    // Waits until the export is under way before the calibration changes.
    QTRY_VERIFY(!QDir(out).entryList({ QStringLiteral("adc_*.csv") }).isEmpty());

    QVERIFY(changed.save(calibration));
    const RunInfo replayed(8, day2);
    QVERIFY(writeRawFile(replayed, 0, 2, 0, 8));
    // Up to ten replays, each of which sets the analyser up again and loads the changed
    // calibration file, for as long as the export is still running.
    for (int k = 0; k < 10 && handler.isRunning(); ++k) {
        QVERIFY(analyzer->prepare(true, false));
        analyzer->setCalibrationParams(calibration);
        QVERIFY(analyzer->loadCalibration());
        LoadingHandler replay(analyzer.get(), { replayed.rawFilePath(0) }, 4);
        replay.start();
        QVERIFY2(replay.wait(30000), "the replay did not end");
    }
    QVERIFY2(handler.wait(60000), "the export did not end");

    // csvLine now uses the changed calibration. If these lines were equal, the final comparison
    // could not tell the two calibrations apart.
    QVERIFY(expectedLine(1, 0, false) != expected.first()); // the change shows in the lines
    // 200 events at 20 per file make 10 files.
    QCOMPARE(exportedLines(10, false), expected);
}

void TestEventCSVHandler::fileThatCannotBeWrittenStopsTheExport_data()
{
    QTest::addColumn<bool>("fileSizeLimit");
    QTest::addColumn<QString>("text");
    // %1 is filled in with the export directory, and the file name is checked only up to its
    // number.
    QTest::newRow("folder missing") << false << "could not open %1/adc_";
    QTest::newRow("file size limit") << true << "could not write %1/adc_";
}

// One failure ends the whole export: the other workers stop, no further file
// is started, the progress never reaches 100 and the failure is told once.
void TestEventCSVHandler::fileThatCannotBeWrittenStopsTheExport()
{
    QFETCH(bool, fileSizeLimit);
    QFETCH(QString, text);
    const RunInfo run(5, day1);
    QVERIFY(writeRawFile(run, 0, 1, 0, 400));
    Result r;
    r.addRun(day1, 5, range(0, 400)); // 20 files
    // The missing subfolder is never created, so opening the first file fails. The size-limit case
    // writes to out, which does exist.
    const QString dir = fileSizeLimit ? out : out + "/missing";

    EventCSVHandler handler(&r.dates, &r.runNumbers, &r.runStarts, &r.events, 4);
    handler.exportDirectory = dir;
    QSignalSpy progress(&handler, &EventCSVHandler::progressUpdated);
    QSignalSpy failed(&handler, &EventCSVHandler::failed);
    {
        // The FileSizeLimit object, when it is made, lives only across the export; the block ends
        // before the checks.
        std::unique_ptr<FileSizeLimit> limit(fileSizeLimit ? new FileSizeLimit : nullptr);
        handler.start();
        QVERIFY2(handler.wait(60000), "the export did not end");
    }

    QCOMPARE(failed.size(), 1);
    const QString told = failed.at(0).at(0).toString();
    // Four files are started at once; whichever fails first is told.
    const QRegularExpression pattern("^" + QRegularExpression::escape(text.arg(dir)) + "[0-3]\\.csv$");
    QVERIFY2(pattern.match(told).hasMatch(), qPrintable(told));
    for (const QList<QVariant> &args : std::as_const(progress))
        QVERIFY(args.at(0).toInt() < 100);
    // At most the four files started first can exist: no file is started after the failure.
    QVERIFY(QDir(out).entryList({ QStringLiteral("adc_*.csv") }).size() <= 4);
}

VZ_TEST_MAIN(TestEventCSVHandler)
#include "tst_eventcsvhandler.moc"
