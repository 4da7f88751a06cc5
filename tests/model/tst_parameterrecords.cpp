/*
 * Unit tests for the small parameter records: device trigger and sampling settings, network
 * target, init pages, storage folders and measurement stop triggers. Each slot builds records in
 * their default state and changes fields directly or through setters. It then checks defaults, the
 * equality operators, derived values such as the sampling interval and folder paths, and the
 * mapping between stop-trigger names and indices. Data-driven slots pair a _data function that
 * fills rows with a slot that fetches one row per run. The records share no state, so the slots
 * may run in any order.
 */
#include "deviceinitparams.h"
#include "deviceipparams.h"
#include "deviceparams.h"
#include "measparams.h"
#include "storageparams.h"
#include "testmain.h"

#include <QDir>
#include <QStandardPaths>

#include <cmath>

class TestParameterRecords : public QObject
{
    Q_OBJECT
private slots:
    void deviceDefaults()
    {
        DeviceParams d;
        QCOMPARE(d.triggerSource, 0);
        QCOMPARE(d.triggerDelay, 0.0);
        QCOMPARE(d.samplingRateIndex, 0);
        // Setters take any value: the dialogs limit what the user can choose.
        d.setTriggerSource(5);
        // A negative delay and rate index 9, outside the four known rates, are stored and returned
        // unchanged.
        d.setTriggerDelay(-3.2);
        d.setSamplingRateIndex(9);
        QCOMPARE(d.getTriggerSource(), 5);
        QCOMPARE(d.getTriggerDelay(), -3.2);
        QCOMPARE(d.getSamplingRateIndex(), 9);
    }

    // Indices 0 to 3 select the four rates; any other index, such as 4 or -1, yields an interval
    // of 0. Expected values are exact doubles because the slot compares with ==.
    void samplingInterval_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("seconds");
        QTest::newRow("1 GS/s") << 0 << 1e-9;
        QTest::newRow("2 GS/s") << 1 << 5e-10;
        QTest::newRow("10/3 GS/s") << 2 << 3e-10;
        // The double product, one step above the double nearest to 2e-10.
        QTest::newRow("5 GS/s") << 3 << std::nextafter(2e-10, 1.0);
        QTest::newRow("index 4") << 4 << 0.0;
        QTest::newRow("index -1") << -1 << 0.0;
    }
    void samplingInterval()
    {
        QFETCH(int, index);
        QFETCH(double, seconds);
        DeviceParams d;
        d.setSamplingRateIndex(index);
        // The message prints 17 significant digits so a one-step difference, as in the 5 GS/s row,
        // shows up in the failure.
        QVERIFY2(d.samplingInterval() == seconds, qPrintable(QString::number(d.samplingInterval(), 'g', 17)));
    }

    // Delays count as equal when they agree after rounding to one decimal: 12.84 and 12.75 both
    // land on 12.8 while 12.85 does not, and -0.05 lands on 0 while -0.06 does not. NaN never
    // matches, not even itself, yet 1e300 matches itself. Source and rate must match exactly.
    void deviceEquality_data()
    {
        QTest::addColumn<double>("delayA");
        QTest::addColumn<double>("delayB");
        QTest::addColumn<int>("sourceB");
        QTest::addColumn<int>("rateB");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << 12.8 << 12.8 << 0 << 0 << true;
        QTest::newRow("12.84 rounds to 12.8") << 12.84 << 12.8 << 0 << 0 << true;
        QTest::newRow("12.85 rounds up") << 12.85 << 12.8 << 0 << 0 << false;
        QTest::newRow("12.75 rounds up to 12.8") << 12.75 << 12.8 << 0 << 0 << true;
        QTest::newRow("-0.05 is 0") << -0.05 << 0.0 << 0 << 0 << true;
        QTest::newRow("-0.06 is not 0") << -0.06 << 0.0 << 0 << 0 << false;
        QTest::newRow("not a number") << std::nan("") << std::nan("") << 0 << 0 << false;
        QTest::newRow("huge delays") << 1e300 << 1e300 << 0 << 0 << true;
        QTest::newRow("other source") << 1.0 << 1.0 << 1 << 0 << false;
        QTest::newRow("other rate") << 1.0 << 1.0 << 0 << 3 << false;
    }
    // Both orders are compared so the operator is shown to be symmetric; only b takes the row's
    // source and rate, and a keeps 0 for both.
    void deviceEquality()
    {
        QFETCH(double, delayA);
        QFETCH(double, delayB);
        QFETCH(int, sourceB);
        QFETCH(int, rateB);
        QFETCH(bool, equal);
        DeviceParams a;
        DeviceParams b;
        a.triggerDelay = delayA;
        b.triggerDelay = delayB;
        b.triggerSource = sourceB;
        b.samplingRateIndex = rateB;
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
    }

    // A change to either port alone, or to the IP alone, makes the records differ.
    void ipParams()
    {
        DeviceIPParams a;
        QCOMPARE(a.tcpPort, quint16(24));
        QCOMPARE(a.udpPort, quint16(4660));
        QCOMPARE(a.ip >> 24, quint32(192)); // a private address
        QCOMPARE((a.ip >> 16) & 0xff, quint32(168));
        DeviceIPParams b;
        QVERIFY(a == b);
        b.udpPort = 4661;
        QVERIFY(a != b);
        b.udpPort = a.udpPort;
        b.ip = a.ip + 1;
        QVERIFY(a != b);
    }

    // signedPages is held by pointer, so copying must duplicate the list: editing b's copy leaves
    // a's untouched, and after a = b both hold equal values in two distinct lists, as the pointer
    // comparison shows.
    void initParams()
    {
        DeviceInitParams a;
        QCOMPARE(*a.signedPages, QList<bool>({ true, true, true, true }));
        DeviceInitParams b(a);
        (*b.signedPages)[2] = false;
        QCOMPARE(a.signedPages->at(2), true);
        a = b;
        QCOMPARE(a.signedPages->at(2), false);
        QVERIFY(a.signedPages != b.signedPages);
    }

    // The default folder depends on the platform's Documents location and on the application name
    // in effect while the test runs.
    void storageDefaults()
    {
        StorageParams s;
        QCOMPARE(s.enableStoring, true);
        QCOMPARE(s.autoSaveHistogram, true);
        QCOMPARE(s.maxFileSize, 1000);
        QCOMPARE(s.baseDir,
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/"
                     + QCoreApplication::applicationName());
    }

    // b = a before each change leaves exactly one field different, so each of the four fields is
    // shown to take part; the folder comparison is case-sensitive.
    void storageEquality()
    {
        StorageParams a;
        StorageParams b;
        QVERIFY(a == b);
        b.baseDir = a.baseDir.toUpper();
        QVERIFY(a != b);
        b = a;
        b.maxFileSize = 999;
        QVERIFY(a != b);
        b = a;
        b.autoSaveHistogram = false;
        QVERIFY(a != b);
        b = a;
        b.enableStoring = false;
        QVERIFY(a != b);
    }

    // The base path gains a trailing separator only when it lacks one, so both rows give the same
    // result.
    void directories_data()
    {
        const QString sep = QDir::separator();
        QTest::addColumn<QString>("baseDir");
        QTest::addColumn<QString>("base");
        QTest::newRow("no separator") << QStringLiteral("/data/ws") << QStringLiteral("/data/ws") + sep;
        QTest::newRow("ends with separator")
            << QStringLiteral("/data/ws") + sep << QStringLiteral("/data/ws") + sep;
    }
    void directories()
    {
        QFETCH(QString, baseDir);
        QFETCH(QString, base);
        const QString sep = QDir::separator();
        StorageParams s;
        s.baseDir = baseDir;
        QCOMPARE(s.baseDirectory(), base);
        QCOMPARE(s.measurementDirectory(), base + "measurement" + sep);
        QCOMPARE(s.eventCsvDirectory(), base + "event_csv" + sep);
        QCOMPARE(s.histogramsDirectory(), base + "histograms" + sep);
        QVERIFY(!QDir(s.measurementDirectory()).exists()); // paths only
    }

    void measDefaults()
    {
        MeasParams m;
        QCOMPARE(m.repeat, false);
        QCOMPARE(m.stopTrigger, QStringLiteral("Manual"));
        QCOMPARE(m.totalPeaks, 1000);
        QCOMPARE(m.referencePeaks, 1000);
        QCOMPARE(m.duration, 60);
    }

    // Names match exactly and case-sensitively. The older names Pulse and ReferencePulse map to
    // nothing here, although the run-file reader renames them.
    void stopTriggers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::newRow("Manual") << "Manual" << 0;
        QTest::newRow("Duration") << "Duration" << 1;
        QTest::newRow("TotalPeaks") << "TotalPeaks" << 2;
        QTest::newRow("ReferencePeaks") << "ReferencePeaks" << 3;
        QTest::newRow("lower case") << "manual" << -1;
        QTest::newRow("older Pulse") << "Pulse" << -1;
        QTest::newRow("older ReferencePulse") << "ReferencePulse" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void stopTriggers()
    {
        QFETCH(QString, name);
        QFETCH(int, index);
        QCOMPARE(MeasParams::stopTriggerIndex(name), index);
        if (index >= 0)
            QCOMPARE(MeasParams::stopTriggerName(index), name);
    }

    void stopTriggerNameOutOfRange()
    {
        // Out-of-range indices give an empty string rather than a clamped name.
        QCOMPARE(MeasParams::stopTriggerName(7), QString());
        QCOMPARE(MeasParams::stopTriggerName(-1), QString());
    }
};

VZ_TEST_MAIN(TestParameterRecords)
#include "tst_parameterrecords.moc"
