/*
 * Checks RunInfo, the record of one measurement run that is identified by a run number and a date.
 * The first group of tests covers the folder and file paths it derives below the storage base
 * directory, its ordering, its related-histogram set, the counters that start resets, and how it
 * makes and removes its run folder. The second group covers the JSON information file in a short
 * form and a full form, including byte-exact output, reading back and the error text returned on
 * failure. initTestCase and cleanupTestCase bracket the whole class with publishParams and
 * withdrawParams, and init gives every test function a fresh workspace ws, so no measurement
 * folder survives from one test to the next.
 */
#include "paramsworkspace.h"
#include "runinfo.h"
#include "sharedobjects.h"
#include "testmain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QtConcurrent>

#include <limits>

// Private inheritance lets the slots use ws and params directly without exposing them through the
// test object.
class TestRunInfo : public QObject, private ParamsWorkspace
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void paths_data();
    void paths();
    void baseDirectoryAppliesAtOnce();
    void noFolderWithoutIdentity();
    void ordering_data();
    void ordering();
    void relatedHistograms();
    void titleAndDescription_data();
    void titleAndDescription();
    void startResetsCounters();
    void makeAndRemoveRunDir();
    void rawFileIndices_data();
    void rawFileIndices();

    void shortFormBytes();
    void fullFormBytes();
    void fullFormRoundTrip();
    void nonFiniteRateWrittenAsNull();
    void readFullForm_data();
    void readFullForm();
    void shortReadTakesNumber_data();
    void shortReadTakesNumber();
    void identityIsTheFolder();
    void failuresReturnText_data();
    void failuresReturnText();
    void noMessageBoxOffTheGuiThread();

private:
    // This is the expected parent of every run folder, with native separators and a trailing
    // separator. It matches runDir only while the storage base directory is the workspace path.
    QString measurementDir() const { return QDir::toNativeSeparators(ws->path() + "/measurement/"); }
};

void TestRunInfo::initTestCase()
{
    publishParams();
}

void TestRunInfo::init()
{
    // A fresh workspace before each test keeps run folders and information files made by one test
    // out of the next.
    QVERIFY(renewWorkspace());
}

void TestRunInfo::cleanupTestCase()
{
    withdrawParams();
}

void TestRunInfo::paths_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("raw");
    // The folder name is the date as yyyyMMdd, an underscore and the run number, and a raw file
    // adds _index.raw. For example, run 12 on 2024-01-02 with index 3 gives
    // 20240102_12/20240102_12_3.raw.
    QTest::newRow("run 12") << 12 << QDate(2024, 1, 2) << 3 << "20240102_12"
                            << "20240102_12_3.raw";
    QTest::newRow("run 7") << 7 << QDate(2024, 3, 5) << 0 << "20240305_7"
                           << "20240305_7_0.raw";
    // Run number 0 still names a folder, and a two-digit index is written as is, without padding.
    QTest::newRow("run 0") << 0 << QDate(1999, 12, 31) << 11 << "19991231_0"
                           << "19991231_0_11.raw";
}

void TestRunInfo::paths()
{
    QFETCH(int, number);
    QFETCH(QDate, date);
    QFETCH(int, index);
    QFETCH(QString, folder);
    QFETCH(QString, raw);
    const RunInfo run(number, date);
    // runDir ends with a separator, so every file path below is a plain concatenation of that
    // folder and a name.
    const QString dir = measurementDir() + folder + QDir::separator();
    QCOMPARE(run.runDir(), dir);
    QCOMPARE(run.rawFilePath(index), dir + raw);
    // The information, parameter and analysis-parameter files all take the folder name as their
    // prefix.
    QCOMPARE(run.informationPath(), dir + folder + "_information.json");
    QCOMPARE(run.parameterPath(), dir + folder + "_parameter.json");
    QCOMPARE(run.analysisParameterPath(), dir + folder + "_analysis_parameter.json");
}

void TestRunInfo::baseDirectoryAppliesAtOnce()
{
    const RunInfo run(4, QDate(2024, 6, 1));
    // runDir is computed from the current baseDir on each call, so changing the parameter after
    // the record exists moves its folder.
    params->storageParams->baseDir = ws->filePath("other");
    QCOMPARE(run.runDir(), QDir::toNativeSeparators(ws->filePath("other") + "/measurement/20240601_4/"));
}

// Without a date or a parameter container a record names no folder, so
// nothing relative to the working folder is ever created or removed.
void TestRunInfo::noFolderWithoutIdentity()
{
    RunInfo undated;
    QVERIFY(undated.runDir().isEmpty());
    QVERIFY(undated.rawFilePath(0).isEmpty());
    QVERIFY(undated.informationPath().isEmpty());
    QVERIFY(!undated.runDirExists());
    QVERIFY(undated.rawFileIndices().isEmpty());
    QString error;
    // With no path to open, saving fails and reports the "could not open" text instead of writing
    // somewhere relative to the working folder.
    QVERIFY(!undated.saveInformation(&error));
    QVERIFY(error.startsWith("could not open"));

    // Clearing the shared parameter container makes even a dated record name no folder, so
    // makeRunDir and removeRunDir have nothing to act on. The container is put back afterwards
    // because later tests need it.
    SharedObjects::params = nullptr;
    const RunInfo run(1, QDate(2024, 1, 1));
    QVERIFY(run.runDir().isEmpty());
    run.makeRunDir();
    run.removeRunDir();
    QVERIFY(!QFileInfo::exists(QDir::current().filePath("20240101_1")));
    SharedObjects::params = params;
}

void TestRunInfo::ordering_data()
{
    QTest::addColumn<QDate>("dateA");
    QTest::addColumn<int>("numberA");
    QTest::addColumn<QDate>("dateB");
    QTest::addColumn<int>("numberB");
    QTest::addColumn<bool>("aLess");
    QTest::addColumn<bool>("bLess");
    const QDate d1(2024, 3, 5);
    const QDate d2(2024, 3, 6);
    // Records order by date first and by number only within the same date, so an earlier date wins
    // even with a larger number. The same identity gives neither a < b nor b < a.
    QTest::newRow("same date, smaller number") << d1 << 2 << d1 << 10 << true << false;
    QTest::newRow("earlier date, larger number") << d1 << 99 << d2 << 1 << true << false;
    QTest::newRow("same identity") << d1 << 5 << d1 << 5 << false << false;
    // An invalid date sorts before any valid date, whatever the number.
    QTest::newRow("invalid date first") << QDate() << 50 << d1 << 0 << true << false;
}

void TestRunInfo::ordering()
{
    QFETCH(QDate, dateA);
    QFETCH(int, numberA);
    QFETCH(QDate, dateB);
    QFETCH(int, numberB);
    QFETCH(bool, aLess);
    QFETCH(bool, bLess);
    RunInfo a(numberA, dateA);
    RunInfo b(numberB, dateB);
    // The titles differ, so an ordering that looked at the title would change the outcome.
    a.setTitle("one");
    b.setTitle("two");
    QCOMPARE(a < b, aLess);
    QCOMPARE(b < a, bLess);
}

void TestRunInfo::relatedHistograms()
{
    RunInfo run(1, QDate(2024, 1, 1));
    QCOMPARE(run.relatedHistogramCount(), 0);
    // Adding 5, 2, 9 and 5 leaves three entries, 2, 5 and 9: duplicates are ignored and the set is
    // kept sorted by value, not by insertion order.
    for (int n : { 5, 2, 9, 5 })
        run.addRelatedHistogram(n);
    QCOMPARE(run.relatedHistogramCount(), 3);
    QCOMPARE(run.relatedHistogramAt(0), 2);
    QCOMPARE(run.relatedHistogramAt(1), 5);
    QCOMPARE(run.relatedHistogramAt(2), 9);
    QVERIFY(run.hasRelatedHistogram(9));
    run.removeRelatedHistogram(5);
    // Removing a number that is not in the set changes nothing.
    run.removeRelatedHistogram(42);
    QCOMPARE(run.relatedHistogramCount(), 2);
    QVERIFY(!run.hasRelatedHistogram(5));
}

void TestRunInfo::titleAndDescription_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("expected");
    // hasTitleAndDescription compares both texts exactly, so a change of letter case or a space in
    // place of a newline makes it false.
    QTest::newRow("same") << "Cosmic"
                          << "two\nlines" << true;
    QTest::newRow("title case") << "cosmic"
                                << "two\nlines" << false;
    QTest::newRow("description differs") << "Cosmic"
                                         << "two lines" << false;
}

void TestRunInfo::titleAndDescription()
{
    QFETCH(QString, title);
    QFETCH(QString, description);
    QFETCH(bool, expected);
    RunInfo run(1, QDate(2024, 1, 1));
    run.setTitle("Cosmic");
    run.setDescription("two\nlines");
    QCOMPARE(run.hasTitleAndDescription(title, description), expected);
}

void TestRunInfo::startResetsCounters()
{
    RunInfo run(3, QDate(2024, 1, 1));
    // A numbered, dated record already has a valid begin time equal to its end time before start.
    // A default record has an invalid begin time.
    QVERIFY(run.begin().isValid());
    QCOMPARE(run.begin(), run.end());
    run.setEventCount(10);
    run.setEventRate(2.5);
    run.setProgress(40);
    // start zeroes the event count, rate and progress, and sets begin and end to the same moment.
    run.start();
    QCOMPARE(run.eventCount(), qint64(0));
    QCOMPARE(run.eventRate(), 0.0);
    QCOMPARE(run.progress(), 0);
    QCOMPARE(run.begin(), run.end());
    QVERIFY(!RunInfo().begin().isValid());
}

void TestRunInfo::makeAndRemoveRunDir()
{
    const RunInfo run(12, QDate(2024, 1, 2));
    // The neighbouring run shares the date but has its own folder, 20240102_13, which removing run
    // 12 must leave in place.
    const RunInfo neighbour(13, QDate(2024, 1, 2));
    QVERIFY(!run.runDirExists());
    run.makeRunDir();
    neighbour.makeRunDir();
    QVERIFY(run.runDirExists());
    // The run folder is not empty, so removeRunDir has to delete its content as well.
    QVERIFY(ws->writeFile("measurement/20240102_12/20240102_12_0.raw", QByteArray(16388, '\0')));
    run.removeRunDir();
    QVERIFY(!run.runDirExists());
    QVERIFY(neighbour.runDirExists());
}

void TestRunInfo::rawFileIndices_data()
{
    QTest::addColumn<QStringList>("entries"); // in the run folder; a trailing "/" makes a folder
    QTest::addColumn<QList<int>>("expected");
    QStringList twelve;
    for (int i = 0; i < 12; ++i)
        twelve << QStringLiteral("20240102_12_%1.raw").arg(i);
    // Indices come back in file-name order, not numeric order, so 10 and 11 follow 1.
    QTest::newRow("name order") << twelve << QList<int> { 0, 1, 10, 11, 2, 3, 4, 5, 6, 7, 8, 9 };
    QTest::newRow("empty folder") << QStringList() << QList<int> {};
    // Only regular files named exactly prefix_digits.raw count. Leading zeros, signs, spaces, an
    // upper-case extension, an index beyond int, extra parts, an empty index, other extensions and
    // folders are all skipped, leaving 0 and 1.
    QTest::newRow("stray names") << (QStringList { "20240102_12_0.raw", "20240102_12_1.raw" }
                                     << "x_y_z.raw" // not a number: must not replay file 0 again
                                     << "data.raw"
                                     << "20240102_12_01.raw" // a second name for file 1
                                     << "20240102_12_+2.raw"
                                     << "20240102_12_-1.raw"
                                     << "20240102_12_ 3.raw"
                                     << "20240102_12_3.RAW"
                                     << "20240102_12_99999999999.raw"
                                     << "20240102_12_4.raw.bak"
                                     << "20240102_12_5.txt"
                                     << "20240102_12_1_2.raw"
                                     << "20240102_12_.raw"
                                     << "20240102_12_6.raw/") // a folder
                                 << QList<int> { 0, 1 };
    // Names belonging to other runs are ignored even inside this folder. That includes
    // 20240102_1_2.raw, whose text starts like this run's prefix.
    QTest::newRow("other runs") << QStringList { "20240102_13_0.raw", "20240103_12_1.raw", "20240102_1_2.raw",
                                                 "20240102_12_7.raw" }
                                << QList<int> { 7 };
}

void TestRunInfo::rawFileIndices()
{
    QFETCH(QStringList, entries);
    QFETCH(QList<int>, expected);
    const RunInfo run(12, QDate(2024, 1, 2));
    // When the folder is missing, the result is an empty list, not an error.
    QVERIFY(run.rawFileIndices().isEmpty()); // no folder yet
    run.makeRunDir();
    for (const QString &entry : entries) {
        const QString relative = "measurement/20240102_12/" + entry;
        if (entry.endsWith('/'))
            ws->mkdir(relative);
        else
            QVERIFY(ws->writeFile(relative, "x"));
    }
    // The test checks the indices and also that each one maps back, through rawFilePath, to an
    // existing file.
    const QList<int> indices = run.rawFileIndices();
    QCOMPARE(indices, expected);
    // Every index names a file that exists.
    for (int i : indices)
        QVERIFY(QFileInfo(run.rawFilePath(i)).isFile());
}

void TestRunInfo::shortFormBytes()
{
    // The record is default-constructed with no date. writeInformation takes an explicit path, so
    // it needs no run folder.
    RunInfo run;
    run.setNumber(8);
    run.setTitle(QString::fromUtf8("µ run"));
    run.setDescription("two\nlines \"quoted\"");
    run.addRelatedHistogram(3); // not part of the short form
    const QString path = ws->filePath(".run_info");
    QVERIFY(run.writeInformation(path, false));
    // The short form holds only Description, Number and Title, as compact UTF-8 JSON with sorted
    // keys and with the newline and quotes escaped. Related histograms are left out.
    QCOMPARE(ws->readFile(".run_info"),
             QByteArray(
                 "{\"Description\":\"two\\nlines \\\"quoted\\\"\",\"Number\":8,\"Title\":\"\xc2\xb5 run\"}"));

    RunInfo back;
    // Setting an event count first shows that a short read overwrites only number, title and
    // description.
    back.setEventCount(77);
    QVERIFY(back.readInformation(path, false));
    QCOMPARE(back.number(), 8);
    QCOMPARE(back.title(), run.title());
    QCOMPARE(back.description(), run.description());
    QCOMPARE(back.relatedHistogramCount(), 0);
    QCOMPARE(back.eventCount(), qint64(77)); // the short form leaves the rest alone
}

void TestRunInfo::fullFormBytes()
{
    RunInfo run(7, QDate(2024, 3, 5));
    run.start();
    run.setTitle("T");
    run.setDescription("D");
    run.addRelatedHistogram(5);
    run.addRelatedHistogram(2);
    run.setEventRate(12.5);
    run.setEventCount(123456789012LL);
    // Progress and current rate are not part of the information file.
    run.setProgress(50); // never written
    run.setCurrentRate(3); // never written
    // saveInformation succeeds even though the run folder was never made beforehand.
    QVERIFY(run.saveInformation());
    // The begin and end times are taken from the record because start set them to the current
    // time. Begin uses the yyyy/MM/dd hh:mm:ss pattern and End uses yyyyMMdd hh:mm:ss. The event
    // count is a decimal string so a 64-bit value keeps all its digits, and related histograms are
    // written as sorted strings.
    const QByteArray expected = "{\"Begin\":\"" + run.begin().toString("yyyy/MM/dd hh:mm:ss").toUtf8()
        + "\",\"Description\":\"D\",\"End\":\"" + run.end().toString("yyyyMMdd hh:mm:ss").toUtf8()
        + "\",\"Event Count\":\"123456789012\",\"Event Rate\":12.5,\"Number\":7,"
          "\"Related Histograms\":[\"2\",\"5\"],\"Title\":\"T\"}";
    QCOMPARE(ws->readFile("measurement/20240305_7/20240305_7_information.json"), expected);
}

void TestRunInfo::fullFormRoundTrip()
{
    const QByteArray bytes = "{\"Begin\":\"2024/03/05 14:02:09\",\"Description\":\"line 1\\nline 2\","
                             "\"End\":\"20240305 14:12:09\",\"Event Count\":\"9876543210\","
                             "\"Event Rate\":1234.5678901234567,\"Number\":7,"
                             "\"Related Histograms\":[\"0\",\"3\",\"11\"],\"Title\":\"Cosmic rays\"}";
    QVERIFY(ws->writeFile("measurement/20240305_7/20240305_7_information.json", bytes));
    RunInfo run(7, QDate(2024, 3, 5));
    // loadInformation reads from informationPath, which is the file just written under the run
    // folder.
    QVERIFY(run.loadInformation());
    QCOMPARE(run.title(), QStringLiteral("Cosmic rays"));
    QCOMPARE(run.description(), QStringLiteral("line 1\nline 2"));
    QCOMPARE(run.begin(), QDateTime(QDate(2024, 3, 5), QTime(14, 2, 9)));
    QCOMPARE(run.end(), QDateTime(QDate(2024, 3, 5), QTime(14, 12, 9)));
    QCOMPARE(run.eventCount(), qint64(9876543210LL));
    // QCOMPARE on doubles is fuzzy, so QVERIFY with == checks that all 17 significant digits of
    // the rate survive reading.
    QVERIFY(run.eventRate() == 1234.5678901234567);
    QCOMPARE(run.relatedHistogramCount(), 3);
    QCOMPARE(run.relatedHistogramAt(2), 11);
    QVERIFY(run.writeInformation(ws->filePath("copy.json"), true));
    // Reading and then writing the full form reproduces the input byte for byte, including key
    // order and the rate's digits.
    QCOMPARE(ws->readFile("copy.json"), bytes);
}

void TestRunInfo::nonFiniteRateWrittenAsNull()
{
    RunInfo run(1, QDate(2024, 1, 1));
    // JSON has no infinity, so a non-finite rate is written as null. Reading null back gives 0,
    // replacing the 7 set just before.
    run.setEventRate(std::numeric_limits<double>::infinity());
    QVERIFY(run.writeInformation(ws->filePath("rate.json"), true));
    QVERIFY(ws->readFile("rate.json").contains("\"Event Rate\":null,"));
    run.setEventRate(7);
    QVERIFY(run.readInformation(ws->filePath("rate.json"), true));
    QCOMPARE(run.eventRate(), 0.0);
}

void TestRunInfo::readFullForm_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QList<int>>("related");
    QTest::addColumn<bool>("beginValid");
    QTest::addColumn<bool>("endValid");
    QTest::addColumn<double>("rate");
    QTest::addColumn<qint64>("count");
    // Each row lists what a full read must leave. Title, related histograms, validity of begin and
    // end, rate and count are all taken only from the file, and any missing key resets to its
    // default.
    QTest::newRow("only a title") << QByteArray("{\"Title\":\"x\"}") << "x" << QList<int> {} << false << false
                                  << 0.0 << qint64(0);
    // In the related list, the string "6" is read as 6, the bare number 4 as 0, and the
    // non-numeric string "x" is dropped, giving 0 and 6.
    QTest::newRow("related set as a number") << QByteArray("{\"Related Histograms\":[4,\"6\",\"x\"]}") << ""
                                             << QList<int> { 0, 6 } << false << false << 0.0 << qint64(0);
    // End is parsed only with its own pattern, so an End written in the Begin pattern stays
    // invalid while Begin is read.
    QTest::newRow("end in the begin pattern")
        << QByteArray("{\"Begin\":\"2024/03/05 14:02:09\",\"End\":\"2024/03/05 14:12:09\"}") << ""
        << QList<int> {} << true << false << 0.0 << qint64(0);
    // The rate null reads as 0, and a count is taken only from a decimal string, so the bare
    // number 12 gives 0.
    QTest::newRow("rate null, count a number") << QByteArray("{\"Event Rate\":null,\"Event Count\":12}") << ""
                                               << QList<int> {} << false << false << 0.0 << qint64(0);
    QTest::newRow("count not decimal") << QByteArray("{\"Event Count\":\"12x\",\"Event Rate\":\"3\"}") << ""
                                       << QList<int> {} << false << false << 0.0 << qint64(0);
    // Input that is not JSON, or a top-level array, still counts as a successful read because the
    // file opened, but every field resets.
    QTest::newRow("not JSON") << QByteArray("garbage") << "" << QList<int> {} << false << false << 0.0
                              << qint64(0);
    QTest::newRow("an array") << QByteArray("[1,2]") << "" << QList<int> {} << false << false << 0.0
                              << qint64(0);
}

void TestRunInfo::readFullForm()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, title);
    QFETCH(QList<int>, related);
    QFETCH(bool, beginValid);
    QFETCH(bool, endValid);
    QFETCH(double, rate);
    QFETCH(qint64, count);
    QVERIFY(ws->writeFile("info.json", bytes));
    RunInfo run(7, QDate(2024, 3, 5));
    // The old description, histogram, rate and count must all be replaced by what the file holds,
    // or reset when it lacks them.
    run.setDescription("old");
    run.addRelatedHistogram(99);
    run.setEventRate(5);
    run.setEventCount(5);
    QVERIFY(run.readInformation(ws->filePath("info.json"), true));
    QCOMPARE(run.title(), title);
    QCOMPARE(run.description(), QString());
    QList<int> got;
    for (int i = 0; i < run.relatedHistogramCount(); ++i)
        got << run.relatedHistogramAt(i);
    QCOMPARE(got, related);
    QCOMPARE(run.begin().isValid(), beginValid);
    QCOMPARE(run.end().isValid(), endValid);
    QCOMPARE(run.eventRate(), rate);
    QCOMPARE(run.eventCount(), count);
    // A full read never changes the run number, which stays the one the record was built with.
    QCOMPARE(run.number(), 7);
}

void TestRunInfo::shortReadTakesNumber_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("number");
    // A short read takes Number only as a JSON integer that fits in int. A fraction, a string, a
    // value beyond int or a missing key all give 0, replacing the 17 set before the read.
    QTest::newRow("whole") << QByteArray("{\"Number\":41}") << 41;
    QTest::newRow("negative") << QByteArray("{\"Number\":-3}") << -3;
    QTest::newRow("fraction") << QByteArray("{\"Number\":4.5}") << 0;
    QTest::newRow("string") << QByteArray("{\"Number\":\"41\"}") << 0;
    QTest::newRow("beyond int") << QByteArray("{\"Number\":3000000000}") << 0;
    QTest::newRow("missing") << QByteArray("{}") << 0;
}

void TestRunInfo::shortReadTakesNumber()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, number);
    QVERIFY(ws->writeFile(".run_info", bytes));
    RunInfo run;
    run.setNumber(17);
    QVERIFY(run.readInformation(ws->filePath(".run_info"), false));
    QCOMPARE(run.number(), number);
}

// A damaged information file must not point the record at another run's
// folder: a later save and a later delete stay in the record's own folder.
void TestRunInfo::identityIsTheFolder()
{
    const RunInfo other(99, QDate(2024, 3, 5));
    other.makeRunDir();
    QVERIFY(ws->writeFile("measurement/20240305_99/keep.raw", "x"));
    QVERIFY(ws->writeFile("measurement/20240305_7/20240305_7_information.json",
                          "{\"Number\":99,\"Title\":\"damaged\"}"));
    RunInfo run(7, QDate(2024, 3, 5));
    // Loading takes the title from the damaged file but keeps the record's own number, 7, rather
    // than the 99 the file names.
    QVERIFY(run.loadInformation());
    QCOMPARE(run.number(), 7);
    QCOMPARE(run.title(), QStringLiteral("damaged"));
    QVERIFY(run.saveInformation());
    // Saving writes the record's own number back over the damaged value.
    QVERIFY(ws->readFile("measurement/20240305_7/20240305_7_information.json").contains("\"Number\":7"));
    run.removeRunDir();
    // Removing run 7 leaves run 99's folder and its files untouched, and the save never wrote an
    // information file there.
    QVERIFY(QFile::exists(ws->filePath("measurement/20240305_99/keep.raw")));
    QVERIFY(!QFile::exists(ws->filePath("measurement/20240305_99/20240305_99_information.json")));
}

void TestRunInfo::failuresReturnText_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("read missing file") << "read";
    QTest::newRow("write below a file") << "below a file";
    QTest::newRow("write over a folder") << "over a folder";
}

void TestRunInfo::failuresReturnText()
{
    // Each row makes one kind of open fail, and every one must report "could not open" followed by
    // the path.
    QFETCH(QString, failure);
    RunInfo run(7, QDate(2024, 3, 5));
    run.setTitle("kept");
    QString error;
    QString path;
    if (failure == "read") {
        path = ws->filePath("nothing.json");
        QVERIFY(!run.readInformation(path, true, &error));
        // A failed read leaves title and number as they were.
        QCOMPARE(run.title(), QStringLiteral("kept"));
        QCOMPARE(run.number(), 7);
        // The error pointer is optional; without it, the call just returns false.
        QVERIFY(!run.readInformation(path, false)); // no text wanted
    } else if (failure == "below a file") {
        QVERIFY(ws->writeFile("plain", "x"));
        path = ws->filePath("plain/info.json");
        // The parent of the target path is a regular file, so no file can be opened below it.
        QVERIFY(!run.writeInformation(path, true, &error));
    } else {
        // The target path is an existing folder. Writing fails and the folder is left as it was.
        path = ws->mkdir("info.json");
        QVERIFY(!run.writeInformation(path, false, &error));
        QVERIFY(QFileInfo(path).isDir());
    }
    QCOMPARE(error, QStringLiteral("could not open %1").arg(path));
    // No top-level widget may be left, so failures come back only as text, never as a dialog.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

// The log book reads information files in a pool task: a failure there must
// come back as a result, never as a box.
void TestRunInfo::noMessageBoxOffTheGuiThread()
{
    // Run 5's folder is never made, so loading its information file must fail.
    const RunInfo run(5, QDate(2024, 2, 2));
    // The lambda captures a const copy and loads into a non-const copy, so the record is used only
    // inside the pool thread.
    QFuture<QString> future = QtConcurrent::run([run]() {
        RunInfo copy = run;
        QString error;
        return copy.loadInformation(&error) ? QString() : error;
    });
    // qWaitFor keeps the event loop running while it waits, for up to 5000 ms.
    QVERIFY(QTest::qWaitFor([&]() { return future.isFinished(); }, 5000));
    QCOMPARE(future.result(), QStringLiteral("could not open %1").arg(run.informationPath()));
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

VZ_TEST_MAIN(TestRunInfo)
#include "tst_runinfo.moc"
