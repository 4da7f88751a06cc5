/*
 * Checks CalibrationTable, which holds per-channel offsets for each cell and each sample position
 * and subtracts them from a raw value in apply(). Tables come from JSON files in two shapes: a
 * bare array of cell rows, or an object with "cell" and optional "sample" arrays. The helpers in
 * the anonymous namespace build both shapes from the value functions, and the tests write them
 * into a temporary workspace and load them. Other tests cover save() and reload, allocate() and
 * clear(), and the setters. They also check that a failed load leaves an already loaded table as
 * it was.
 */
#include "calibrationtable.h"
#include "tempworkspace.h"
#include "testmain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Distinct, easily recognised offsets: cell c of channel ch and sample
// position i of channel ch.
double cellValue(int ch, int c)
{
    // Channel 2, cell 17 gives 20017.25. Channel and cell can be read back from the value, and the
    // fraction keeps it off every integer.
    return ch * 10000 + c + 0.25;
}

double sampleValue(int ch, int i)
{
    // The value is negative and on a different scale from cellValue. Channel 2, position 0 gives
    // -200, and channel 7, position 995 gives -1197.5.
    return -(ch * 100 + i * 0.5);
}

// Builds one JSON row per channel, each filled by value(channel, index). The defaults give
// full-size tables, and other sizes make short or oversized tables for the load tests.
QJsonArray table(double (*value)(int, int), int channels = channelCount, int values = cellCount)
{
    QJsonArray tables;
    for (int ch = 0; ch < channels; ++ch) {
        QJsonArray row;
        for (int i = 0; i < values; ++i)
            row.append(value(ch, i));
        tables.append(row);
    }
    return tables;
}

QByteArray objectForm(const QJsonArray &cells, const QJsonArray &samples)
{
    QJsonObject object;
    object.insert(QStringLiteral("cell"), cells);
    object.insert(QStringLiteral("sample"), samples);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray arrayForm(const QJsonArray &cells)
{
    return QJsonDocument(cells).toJson(QJsonDocument::Compact);
}

} // namespace

class TestCalibrationTable : public QObject
{
    Q_OBJECT
private slots:
    void newTableIsEmpty();
    void loadsBothForms_data();
    void loadsBothForms();
    void apply_data();
    void apply();
    void nonNumberReadsAsZero();
    void saveAndReload();
    void saveWritesCompactObject();
    void saveWithoutTablesFails();
    void saveFailureReported();
    void failedLoadKeepsTable_data();
    void failedLoadKeepsTable();
    void constructorLoads();
    void settersIgnoreOutOfRange();
    void clearAndAllocate();

private:
    // One workspace serves the whole test object, so its files persist across slots and rows. Each
    // case uses its own file name, or rewrites the same content.
    TempWorkspace ws;
};

void TestCalibrationTable::newTableIsEmpty()
{
    CalibrationTable t;
    QVERIFY(!t.isLoaded());
    // Nothing to subtract yet, and no table to read out of.
    QCOMPARE(t.apply(123.0, 3, 1000, 5), 123.0);
}

void TestCalibrationTable::loadsBothForms_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("hasSamples");
    const QJsonArray cells = table(cellValue);
    const QJsonArray samples = table(sampleValue);
    // The file extension does not select the form: each name is also paired with the other form
    // and still loads.
    QTest::newRow("object form") << "a.clb2" << objectForm(cells, samples) << true;
    QTest::newRow("array form") << "b.clb" << arrayForm(cells) << false;
    QTest::newRow("object form named .clb") << "c.clb" << objectForm(cells, samples) << true;
    QTest::newRow("array form named .clb2") << "d.clb2" << arrayForm(cells) << false;
    QJsonObject noSample;
    noSample.insert(QStringLiteral("cell"), cells);
    // Without a "sample" key the object still loads, and sample offsets read as zero.
    QTest::newRow("object without sample") << "e.clb2" << QJsonDocument(noSample).toJson() << false;
    // Extra channels and longer rows are accepted; only the first channelCount rows and their
    // leading entries are checked.
    QTest::newRow("longer arrays") << "f.clb2"
                                   << objectForm(table(cellValue, 9, 1030), table(sampleValue, 8, 1100))
                                   << true;
}

void TestCalibrationTable::loadsBothForms()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, hasSamples);
    QVERIFY(ws.writeFile(name, bytes));
    CalibrationTable t;
    QVERIFY(t.load(ws.filePath(name)));
    QVERIFY(t.isLoaded());
    for (int ch = 0; ch < channelCount; ++ch) {
        // Every 97th cell samples the table along its whole length.
        for (int i = 0; i < cellCount; i += 97) {
            // With a raw value of 0, apply returns minus the offsets, so the result names the
            // entries read. A sample index of -1 leaves out the sample table.
            QCOMPARE(t.apply(0, ch, i, -1), -cellValue(ch, i));
            const double sample = hasSamples ? sampleValue(ch, i) : 0.0;
            // Here the sample offset is looked up at the same index i as the cell.
            QCOMPARE(t.apply(0, ch, i, i), -cellValue(ch, i) - sample);
        }
    }
}

void TestCalibrationTable::apply_data()
{
    QTest::addColumn<int>("ch");
    QTest::addColumn<int>("cell");
    QTest::addColumn<int>("sample");
    QTest::addColumn<double>("expected");
    const double adc = 1000.0;
    // 1000 - 20017.25 = -19017.25.
    QTest::newRow("cell only") << 2 << 17 << -1 << adc - cellValue(2, 17);
    QTest::newRow("sample 0") << 2 << 17 << 0 << adc - cellValue(2, 17) - sampleValue(2, 0);
    QTest::newRow("sample 995") << 7 << 1023 << 995 << adc - cellValue(7, 1023) - sampleValue(7, 995);
    // Cell 1024 reads cell 0, so the cell index wraps at the table length. In the next case, 65535
    // + 994 = 66529 likewise reads 66529 - 64 × 1024 = 993.
    QTest::newRow("cell wraps at 1024") << 1 << 1024 << -1 << adc - cellValue(1, 0);
    // The largest stop cell plus the last sample, as decoding computes it.
    QTest::newRow("stop 65535, sample 995")
        << 4 << 65535 + 995 - 1 << 995 << adc - cellValue(4, (65535 + 994) % 1024) - sampleValue(4, 995);
    // -1 wraps to 1023: the index is brought into the table's range, not left negative as C++ %
    // would leave it.
    QTest::newRow("negative cell wraps") << 3 << -1 << -1 << adc - cellValue(3, 1023);
}

void TestCalibrationTable::apply()
{
    QFETCH(int, ch);
    QFETCH(int, cell);
    QFETCH(int, sample);
    QFETCH(double, expected);
    // Each row rewrites this file with identical content.
    QVERIFY(ws.writeFile(QStringLiteral("apply.clb2"), objectForm(table(cellValue), table(sampleValue))));
    CalibrationTable t;
    QVERIFY(t.load(ws.filePath(QStringLiteral("apply.clb2"))));
    QCOMPARE(t.apply(1000.0, ch, cell, sample), expected);
}

void TestCalibrationTable::nonNumberReadsAsZero()
{
    QJsonArray cells = table(cellValue);
    QJsonArray row = cells.at(5).toArray();
    // A string stands where a number belongs. The load still succeeds, and the entry reads as 0,
    // not as the 12 the string spells.
    row.replace(3, QStringLiteral("12"));
    cells.replace(5, row);
    QVERIFY(ws.writeFile(QStringLiteral("string.clb"), arrayForm(cells)));
    CalibrationTable t;
    QVERIFY(t.load(ws.filePath(QStringLiteral("string.clb"))));
    QCOMPARE(t.apply(50, 5, 3, -1), 50.0);
    QCOMPARE(t.apply(50, 5, 4, -1), 50.0 - cellValue(5, 4));
}

void TestCalibrationTable::saveAndReload()
{
    // Values that need every digit, whole values, tiny and huge ones.
    const double awkward[]
        = { 0.1, 1.0 / 3.0, -2.5e-300, 1.7976931348623157e300, 4096.0, -7.0, 123456789.123 };
    CalibrationTable t;
    t.allocate();
    for (int ch = 0; ch < channelCount; ++ch) {
        for (int i = 0; i < cellCount; ++i) {
            // Every cell and sample position gets a value of varied magnitude and sign, scaled by
            // position so that neighbours differ.
            t.setCellOffset(ch, i, awkward[(ch + i) % 7] * (i + 1));
            t.setSampleOffset(ch, i, awkward[(ch * 3 + i) % 7] / (i + 1));
        }
        t.setCellOffset(ch, 0, 0.0); // so that cell 0 shows the sample offsets alone
    }
    const QString path = ws.filePath(QStringLiteral("round.clb2"));
    QVERIFY(t.save(path));
    CalibrationTable back;
    QVERIFY(back.load(path));
    for (int ch = 0; ch < channelCount; ++ch) {
        for (int i = 0; i < cellCount; ++i) {
            // Exact, not fuzzy: every double must come back bit for bit.
            QVERIFY(back.apply(0, ch, i, -1) == t.apply(0, ch, i, -1));
            // With cell 0 zeroed, apply(0, ch, 0, i) is minus the sample offset alone.
            QVERIFY(back.apply(0, ch, 0, i) == t.apply(0, ch, 0, i));
        }
    }
}

void TestCalibrationTable::saveWritesCompactObject()
{
    CalibrationTable t;
    // allocate() gives all-zero tables, so every entry not set here is written as 0.
    t.allocate();
    t.setCellOffset(0, 0, 12.0);
    t.setCellOffset(0, 1, 0.1);
    t.setSampleOffset(0, 0, -3.0);
    const QString path = ws.filePath(QStringLiteral("compact.clb2"));
    QVERIFY(t.save(path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Whole doubles are written without a decimal point (12, -3) and 0.1 in its short form, with
    // no spaces or line breaks.
    QVERIFY(bytes.startsWith("{\"cell\":[[12,0.1,0,"));
    QVERIFY(bytes.contains("]],\"sample\":[[-3,0,"));
    // The output ends with the last sample offset of the last channel, still 0.
    QVERIFY(bytes.endsWith("0]]}"));
    QVERIFY(!bytes.contains(' '));
    QVERIFY(!bytes.contains('\n'));
}

void TestCalibrationTable::saveWithoutTablesFails()
{
    CalibrationTable t;
    const QString path = ws.filePath(QStringLiteral("never.clb2"));
    // A table never loaded or allocated has nothing to write, so save fails without creating the
    // file.
    QVERIFY(!t.save(path));
    QVERIFY(!QFile::exists(path));
}

void TestCalibrationTable::saveFailureReported()
{
    CalibrationTable t;
    t.allocate();
    // A file that cannot be created: its folder does not exist.
    QVERIFY(!t.save(ws.filePath(QStringLiteral("missing/folder/x.clb2"))));
    // A name taken by a folder: it cannot be replaced, and stays.
    const QString taken = ws.mkdir(QStringLiteral("taken.clb2"));
    QVERIFY(!t.save(taken));
    QVERIFY(QFileInfo(taken).isDir());
}

void TestCalibrationTable::failedLoadKeepsTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // null: the file is not created
    const QJsonArray cells = table(cellValue);
    const QJsonArray samples = table(sampleValue);
    // An empty path, with no file written, must also fail.
    QTest::newRow("empty path") << QString() << QByteArray();
    QTest::newRow("missing file") << "missing.clb2" << QByteArray();
    QTest::newRow("not JSON") << "text.clb2" << QByteArray("calibration\n1 2 3\n");
    // The JSON is cut after 5000 bytes, in the middle of an array.
    QTest::newRow("truncated JSON") << "cut.clb2" << objectForm(cells, samples).left(5000);
    QTest::newRow("empty file") << "empty.clb2" << QByteArray("");
    QJsonObject noCell;
    noCell.insert(QStringLiteral("sample"), samples);
    QTest::newRow("object without cell") << "nocell.clb2" << QJsonDocument(noCell).toJson();
    // Fewer than channelCount rows fail, though more rows load (see loadsBothForms).
    QTest::newRow("seven channels") << "seven.clb2" << objectForm(table(cellValue, 7), samples);
    // A row one entry short of full fails.
    QTest::newRow("short channel") << "short.clb" << arrayForm(table(cellValue, 8, 1023));
    QTest::newRow("short sample table") << "shorts.clb2" << objectForm(cells, table(sampleValue, 8, 10));
    // A "sample" key that is present must hold a full table; only its absence is accepted.
    QTest::newRow("empty sample table") << "emptys.clb2" << objectForm(cells, QJsonArray());
    QJsonObject wrongType;
    wrongType.insert(QStringLiteral("cell"), cells);
    wrongType.insert(QStringLiteral("sample"), QStringLiteral("none"));
    QTest::newRow("sample not an array") << "wrongs.clb2" << QJsonDocument(wrongType).toJson();
    QJsonArray notArrays;
    for (int ch = 0; ch < channelCount; ++ch)
        notArrays.append(ch);
    QTest::newRow("channels not arrays") << "flat.clb" << arrayForm(notArrays);
}

void TestCalibrationTable::failedLoadKeepsTable()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    // Each row starts from a loaded table with known values, so any partial overwrite by the
    // failing load shows in the check below.
    QVERIFY(ws.writeFile(QStringLiteral("good.clb2"), objectForm(table(cellValue), table(sampleValue))));
    CalibrationTable t;
    QVERIFY(t.load(ws.filePath(QStringLiteral("good.clb2"))));
    QString path;
    // An empty name leaves path empty and writes nothing. A null byte array means the file is
    // never created.
    if (!name.isEmpty()) {
        path = ws.filePath(name);
        if (!bytes.isNull())
            QVERIFY(ws.writeFile(name, bytes));
    }
    QVERIFY(!t.load(path));
    QVERIFY(t.isLoaded());
    // Channel 6, position 300 must still give both original offsets.
    QCOMPARE(t.apply(0, 6, 300, 300), -cellValue(6, 300) - sampleValue(6, 300));

    // A table that was never loaded stays not loaded.
    CalibrationTable fresh;
    QVERIFY(!fresh.load(path));
    QVERIFY(!fresh.isLoaded());
}

void TestCalibrationTable::constructorLoads()
{
    QVERIFY(ws.writeFile(QStringLiteral("ctor.clb"), arrayForm(table(cellValue))));
    // The constructor loads at once. The array form has no sample table, so sample index 3 adds
    // nothing.
    CalibrationTable t(ws.filePath(QStringLiteral("ctor.clb")));
    QVERIFY(t.isLoaded());
    QCOMPARE(t.apply(0, 1, 2, 3), -cellValue(1, 2));
    // A missing file leaves the object constructed but not loaded.
    CalibrationTable missing(ws.filePath(QStringLiteral("nothing.clb")));
    QVERIFY(!missing.isLoaded());
}

void TestCalibrationTable::settersIgnoreOutOfRange()
{
    CalibrationTable t;
    // Before allocate() there are no tables, and the setter must not write anywhere.
    t.setCellOffset(0, 0, 5); // no tables yet
    t.allocate();
    // Channel 8 and cell 1024 are one past the last index. The setters ignore them rather than
    // wrapping as apply() does.
    t.setCellOffset(8, 0, 5);
    t.setCellOffset(-1, 0, 5);
    t.setCellOffset(0, 1024, 5);
    t.setSampleOffset(0, -1, 5);
    t.setSampleOffset(0, 1024, 5);
    // Every entry reading 0 shows that none of the calls above wrote anywhere.
    for (int ch = 0; ch < channelCount; ++ch)
        for (int i = 0; i < cellCount; ++i)
            QCOMPARE(t.apply(0, ch, i, i), 0.0);
}

void TestCalibrationTable::clearAndAllocate()
{
    QVERIFY(ws.writeFile(QStringLiteral("clear.clb"), arrayForm(table(cellValue))));
    CalibrationTable t(ws.filePath(QStringLiteral("clear.clb")));
    QVERIFY(t.isLoaded());
    // allocate() replaces the loaded values with zeros and marks the table not loaded, yet apply()
    // and the setters use the new tables.
    t.allocate();
    QVERIFY(!t.isLoaded());
    QCOMPARE(t.apply(7, 1, 2, 3), 7.0);
    t.setCellOffset(1, 2, 1);
    // The result is 7 - 1 = 6 once cell 2 of channel 1 holds 1.
    QCOMPARE(t.apply(7, 1, 2, 3), 6.0);
    // clear() drops the tables: apply returns its input unchanged and save has nothing to write.
    t.clear();
    QVERIFY(!t.isLoaded());
    QCOMPARE(t.apply(7, 1, 2, 3), 7.0);
    QVERIFY(!t.save(ws.filePath(QStringLiteral("cleared.clb2"))));
}

VZ_TEST_MAIN(TestCalibrationTable)
#include "tst_calibrationtable.moc"
