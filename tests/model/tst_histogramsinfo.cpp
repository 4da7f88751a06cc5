/*
 * Checks HistogramsInfo, the record of one numbered histogram set. The tests cover where its
 * folder and JSON files go under the histograms folder, how the next free set number is chosen,
 * and how title, description and related runs are written and read back. The test object inherits
 * ParamsWorkspace, which publishes the shared parameters for the whole run and gives each test a
 * fresh temporary workspace through init(). Paths follow the current storage base folder. Failures
 * come back as error text without any dialog, also when called off the GUI thread.
 */
#include "histogramsinfo.h"
#include "paramsworkspace.h"
#include "runinfo.h"
#include "sharedobjects.h"
#include "testmain.h"

#include <QApplication>
#include <QDir>
#include <QFuture>
#include <QtConcurrent>

class TestHistogramsInfo : public QObject, private ParamsWorkspace
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void paths_data();
    void paths();
    void nextNumber_data();
    void nextNumber();
    void newSetFromRuns();
    void relatedRuns();
    void titleAndDescription();
    void writeBytes();
    void roundTrip();
    void placeholderInWorkspacePath();
    void read_data();
    void read();
    void failuresReturnText_data();
    void failuresReturnText();
    void noMessageBoxOffTheGuiThread();

private:
    // Uses native separators and a trailing separator, matching what dir() returns.
    QString histogramsDir() const { return QDir::toNativeSeparators(ws->path() + "/histograms/"); }
};

void TestHistogramsInfo::initTestCase()
{
    // Publishes the shared parameters once; cleanupTestCase withdraws them.
    publishParams();
}

void TestHistogramsInfo::init()
{
    // Each test gets a new workspace, so folders and files from one case never affect the next
    // number or read.
    QVERIFY(renewWorkspace());
}

void TestHistogramsInfo::cleanupTestCase()
{
    withdrawParams();
}

void TestHistogramsInfo::paths_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::newRow("set 12") << 12 << "Histograms_12"
                            << "histograms12_information.json";
    QTest::newRow("set 0") << 0 << "Histograms_0"
                           << "histograms0_information.json";
}

void TestHistogramsInfo::paths()
{
    QFETCH(int, number);
    QFETCH(QString, folder);
    QFETCH(QString, file);
    const HistogramsInfo set(number);
    const QString dir = histogramsDir() + folder + QDir::separator();
    // dir() ends with a separator, and informationPath() places "histogramsN_information.json"
    // inside it.
    QCOMPARE(set.dir(), dir);
    QCOMPARE(set.informationPath(), dir + file);
    // Moving the base folder after construction moves dir() too, because the path is built from
    // the parameters on each call.
    params->storageParams->baseDir = ws->filePath("moved");
    QVERIFY(set.dir().startsWith(QDir::toNativeSeparators(ws->filePath("moved") + "/histograms/")));
}

void TestHistogramsInfo::nextNumber_data()
{
    QTest::addColumn<QStringList>("entries"); // in the histograms folder; a trailing "/" makes a folder
    QTest::addColumn<int>("expected");
    QTest::newRow("no histograms folder") << QStringList() << 0;
    // "/" alone creates only the histograms folder itself.
    QTest::newRow("empty folder") << QStringList { "/" } << 0;
    // The next number is one past the highest, 4 + 1 = 5; "Histograms_x" contributes no number.
    QTest::newRow("sets 0 and 4, stray x")
        << QStringList { "Histograms_0/", "Histograms_4/", "Histograms_x/" } << 5;
    // A lone name without a number still gives 1, not 0.
    QTest::newRow("only a stray name") << QStringList { "Histograms_abc/" } << 1;
    QTest::newRow("gap kept below the highest") << QStringList { "Histograms_0/", "Histograms_2/" } << 3;
    // A file named like a set counts as well as a folder, so the result is 8 + 1 = 9.
    QTest::newRow("files count too") << QStringList { "Histograms_0/", "Histograms_8" } << 9;
    QTest::newRow("other names ignored") << QStringList { "Histograms_1/", "Other_9/", "Histogram_7/" } << 2;
    // 99999999999 does not fit an int and is skipped, leaving 3 + 1.
    QTest::newRow("number out of range") << QStringList { "Histograms_3/", "Histograms_99999999999/" } << 4;
    // Nothing fits above the highest number: a free one below, never one in use.
    QTest::newRow("highest possible number")
        << QStringList { "Histograms_0/", "Histograms_1/", "Histograms_2147483647/" } << 2;
}

void TestHistogramsInfo::nextNumber()
{
    QFETCH(QStringList, entries);
    QFETCH(int, expected);
    for (const QString &entry : entries) {
        const QString relative = "histograms/" + entry;
        if (entry.endsWith('/'))
            ws->mkdir(relative);
        else
            QVERIFY(ws->writeFile(relative, "x"));
    }
    // nextNumber() is static and reads the histograms folder directly.
    QCOMPARE(HistogramsInfo::nextNumber(), expected);
}

void TestHistogramsInfo::newSetFromRuns()
{
    // With set 6 on disk, a set made from runs takes the next number, 7.
    ws->mkdir("histograms/Histograms_6");
    RunInfo a(7, QDate(2024, 3, 5));
    RunInfo b(2, QDate(2024, 3, 6));
    // The runs' numbers and dates are copied in list order.
    const HistogramsInfo set(QList<RunInfo *> { &a, &b });
    QCOMPARE(set.number(), 7);
    QVERIFY(set.title().isEmpty());
    QVERIFY(set.description().isEmpty());
    QCOMPARE(set.relatedRunCount(), 2);
    int number = -1;
    QDate date;
    set.relatedRunAt(1, &number, &date);
    QCOMPARE(number, 2);
    QCOMPARE(date, QDate(2024, 3, 6));
}

void TestHistogramsInfo::relatedRuns()
{
    HistogramsInfo set(1);
    QCOMPARE(set.relatedRunCount(), 0);
    RunInfo run(4, QDate(2024, 1, 1));
    set.addRelatedRun(run);
    // Duplicates are kept, so there are three entries.
    set.addRelatedRun(run); // pairs are not compared
    // An invalid date is stored as it is and read back invalid.
    set.addRelatedRun(9, QDate());
    QCOMPARE(set.relatedRunCount(), 3);
    int number = 0;
    QDate date;
    set.relatedRunAt(2, &number, &date);
    QCOMPARE(number, 9);
    QVERIFY(!date.isValid());
}

void TestHistogramsInfo::titleAndDescription()
{
    HistogramsInfo set(1);
    set.setTitle("Peak");
    set.setDescription("a\nb");
    // The comparison is exact: case and the line break both matter.
    QVERIFY(set.hasTitleAndDescription("Peak", "a\nb"));
    QVERIFY(!set.hasTitleAndDescription("peak", "a\nb"));
    QVERIFY(!set.hasTitleAndDescription("Peak", "a b"));
}

void TestHistogramsInfo::writeBytes()
{
    HistogramsInfo set(3);
    set.setTitle("t");
    set.setDescription(QString::fromUtf8("d\n\xc2\xb5"));
    set.addRelatedRun(7, QDate(2024, 3, 5));
    set.addRelatedRun(2, QDate(2024, 3, 6));
    // writeInformation() creates the set folder itself; none was made beforehand.
    QVERIFY(set.writeInformation());
    // Compact JSON with keys in alphabetical order, the number and run numbers as strings, dates
    // as yyyyMMdd, and non-ASCII text as raw UTF-8 bytes.
    QCOMPARE(
        ws->readFile("histograms/Histograms_3/histograms3_information.json"),
        QByteArray(
            "{\"Description\":\"d\\n\xc2\xb5\",\"Id\":\"3\",\"Related Date\":[\"20240305\",\"20240306\"],"
            "\"Related Run No.\":[\"7\",\"2\"],\"Title\":\"t\"}"));
}

void TestHistogramsInfo::roundTrip()
{
    {
        // The writer lives in its own scope, so nothing of it remains when the file is read back.
        HistogramsInfo set(5);
        set.setTitle("title");
        set.setDescription("two\nlines");
        set.addRelatedRun(7, QDate(2024, 3, 5));
        set.addRelatedRun(7, QDate(2024, 3, 5));
        set.addRelatedRun(11, QDate(2023, 12, 31));
        QVERIFY(set.writeInformation());
    }
    const QByteArray written = ws->readFile("histograms/Histograms_5/histograms5_information.json");
    HistogramsInfo back(5);
    QVERIFY(back.readInformation());
    QCOMPARE(back.title(), QStringLiteral("title"));
    QCOMPARE(back.description(), QStringLiteral("two\nlines"));
    QCOMPARE(back.relatedRunCount(), 3);
    int number = 0;
    QDate date;
    back.relatedRunAt(2, &number, &date);
    QCOMPARE(number, 11);
    QCOMPARE(date, QDate(2023, 12, 31));
    QVERIFY(back.writeInformation());
    // Rewriting what was read gives the same bytes, including duplicates and their order.
    QCOMPARE(ws->readFile("histograms/Histograms_5/histograms5_information.json"), written);
}

void TestHistogramsInfo::placeholderInWorkspacePath()
{
    // The base folder's name holds "%1" and "%2".
    params->storageParams->baseDir = QDir::toNativeSeparators(ws->mkdir("odd %1 %2 name"));
    HistogramsInfo set(4);
    // Spelt out: built by substitution, the expectation would share a fault
    // that fills the workspace's own "%1".
    const QString folder = QDir::toNativeSeparators(ws->path() + "/odd %1 %2 name/histograms/Histograms_4/");
    QCOMPARE(set.informationPath(), folder + "histograms4_information.json");
    // parametersPath() sits beside the information file as histogramsN_params.json.
    QCOMPARE(set.parametersPath(), folder + "histograms4_params.json");
    set.setTitle("t");
    QVERIFY(set.writeInformation());
    // The file landed in the literally named folder.
    QVERIFY(!ws->readFile("odd %1 %2 name/histograms/Histograms_4/histograms4_information.json").isEmpty());
    HistogramsInfo back(4);
    QVERIFY(back.readInformation());
    QCOMPARE(back.title(), QStringLiteral("t"));
}

void TestHistogramsInfo::read_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QList<QDate>>("dates");
    // Missing dates read as invalid; the related run count follows the run-number list.
    QTest::newRow("dates missing") << QByteArray("{\"Related Run No.\":[\"7\",\"2\"],\"Related Date\":[]}")
                                   << "" << QList<int> { 7, 2 } << QList<QDate> { QDate(), QDate() };
    // Dates past the last run number are dropped.
    QTest::newRow("extra dates ignored")
        << QByteArray("{\"Related Run No.\":[\"7\"],\"Related Date\":[\"20240305\",\"20240306\"]}") << ""
        << QList<int> { 7 } << QList<QDate> { QDate(2024, 3, 5) };
    // A run number stored as a JSON number, a non-numeric string, a date in another format and a
    // non-string date all read as 0 or as an invalid date.
    QTest::newRow("bad elements") << QByteArray(
        "{\"Related Run No.\":[7,\"x\"],\"Related Date\":[\"2024-03-05\",5]}")
                                  << "" << QList<int> { 0, 0 } << QList<QDate> { QDate(), QDate() };
    // The file's "Id" does not change the set's number, which stays 9.
    QTest::newRow("other Id") << QByteArray("{\"Id\":\"42\",\"Title\":\"s\"}") << "s" << QList<int> {}
                              << QList<QDate> {};
    // Text that is not JSON still reads successfully, leaving every field empty.
    QTest::newRow("not JSON") << QByteArray("Histograms") << "" << QList<int> {} << QList<QDate> {};
}

void TestHistogramsInfo::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, title);
    QFETCH(QList<int>, numbers);
    QFETCH(QList<QDate>, dates);
    QVERIFY(ws->writeFile("histograms/Histograms_9/histograms9_information.json", bytes));
    HistogramsInfo set(9);
    // Values set beforehand must all be replaced by what the file holds, even the description,
    // which no row supplies.
    set.setDescription("old");
    set.addRelatedRun(1, QDate(2020, 1, 1));
    QVERIFY(set.readInformation());
    QCOMPARE(set.number(), 9);
    QCOMPARE(set.title(), title);
    QCOMPARE(set.description(), QString());
    QCOMPARE(set.relatedRunCount(), int(numbers.size()));
    for (int i = 0; i < set.relatedRunCount(); ++i) {
        int number = -1;
        // The date starts valid, so an invalid result shows that relatedRunAt wrote it.
        QDate date(1, 1, 1);
        set.relatedRunAt(i, &number, &date);
        QCOMPARE(number, numbers.at(i));
        QCOMPARE(date, dates.at(i));
    }
}

void TestHistogramsInfo::failuresReturnText_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("read missing file") << "read";
    QTest::newRow("folder cannot be made") << "no folder";
    QTest::newRow("file name taken by a folder") << "over a folder";
}

void TestHistogramsInfo::failuresReturnText()
{
    QFETCH(QString, failure);
    HistogramsInfo set(2);
    set.setTitle("kept");
    set.addRelatedRun(3, QDate(2024, 1, 1));
    QString error;
    if (failure == "read") {
        // A failed read leaves the earlier title and runs in place.
        QVERIFY(!set.readInformation(&error));
        QCOMPARE(set.title(), QStringLiteral("kept"));
        QCOMPARE(set.relatedRunCount(), 1);
    } else if (failure == "no folder") {
        // A file named "histograms" stops the folder from being made, so both makeDir and writing
        // fail.
        QVERIFY(ws->writeFile("histograms", "a file where the folder belongs"));
        QVERIFY(!set.makeDir());
        QVERIFY(!set.writeInformation(&error));
    } else {
        // A folder where the information file belongs cannot be opened for writing, and it stays a
        // folder.
        ws->mkdir("histograms/Histograms_2/histograms2_information.json");
        QVERIFY(!set.writeInformation(&error));
        QVERIFY(QFileInfo(set.informationPath()).isDir());
    }
    // All three failures give the same text, naming the information file.
    QCOMPARE(error, QStringLiteral("could not open %1").arg(set.informationPath()));
    // No top-level widget exists afterwards, so no message box was shown.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

// Sets are saved and loaded in pool tasks: failures come back as results.
void TestHistogramsInfo::noMessageBoxOffTheGuiThread()
{
    // readInformation on a missing set 4 runs in a thread-pool task, away from the GUI thread.
    QFuture<QString> future = QtConcurrent::run([]() {
        HistogramsInfo set(4);
        QString error;
        return set.readInformation(&error) ? QString() : error;
    });
    // qWaitFor keeps the event loop running while it waits up to 5 seconds for the task.
    QVERIFY(QTest::qWaitFor([&]() { return future.isFinished(); }, 5000));
    // The expected path is built on the test thread from a separate set 4.
    QCOMPARE(future.result(), QStringLiteral("could not open %1").arg(HistogramsInfo(4).informationPath()));
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

VZ_TEST_MAIN(TestHistogramsInfo)
#include "tst_histogramsinfo.moc"
