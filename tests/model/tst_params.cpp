/*
 * Integration tests for Params, which owns every parameter record and reads and writes them as
 * JSON files. init and cleanup delete the settings files around each test, so a new Params starts
 * from defaults unless a test writes those files first. Most tests mark a container with values
 * unlike both the defaults and the test files, record its load signals and run one reader on a
 * crafted file. They then check which fields changed, which kept their marks and which signals
 * fired in what order. Save tests compare exact compact JSON bytes and read them back, and failed
 * writes must leave the previous file in place.
 */
#include "calibrationparams.h"
#include "deviceinitparams.h"
#include "deviceipparams.h"
#include "deviceparams.h"
#include "filesizelimit.h"
#include "measparams.h"
#include "params.h"
#include "peakbinparams.h"
#include "sharedobjects.h"
#include "storageparams.h"
#include "tempworkspace.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The settings files that init and cleanup delete around every test, and that a container built
// without files must not create.
const QStringList settingsFiles { paramsKeys::paramsFile, paramsKeys::runFile, paramsKeys::measHistogramsFile,
                                  paramsKeys::verHistogramsFile };

// Records every load signal by name, in the order they arrive.
QStringList *recordSignals(Params &p, QStringList *log)
{
    // Each lambda uses p as its context object, so the connection ends with p; the list behind log
    // must stay alive as long as p can emit.
    QObject::connect(&p, &Params::ipLoaded, &p, [log] { log->append(QStringLiteral("ip")); });
    QObject::connect(&p, &Params::behaviorLoaded, &p, [log] { log->append(QStringLiteral("behavior")); });
    QObject::connect(&p, &Params::deviceLoaded, &p, [log] { log->append(QStringLiteral("device")); });
    QObject::connect(&p, &Params::measPeakBinLoaded, &p,
                     [log] { log->append(QStringLiteral("measPeakBin")); });
    QObject::connect(&p, &Params::measCalibrationLoaded, &p,
                     [log] { log->append(QStringLiteral("measCalibration")); });
    QObject::connect(&p, &Params::verPeakBinLoaded, &p, [log] { log->append(QStringLiteral("verPeakBin")); });
    QObject::connect(&p, &Params::verCalibrationLoaded, &p,
                     [log] { log->append(QStringLiteral("verCalibration")); });
    return log;
}

// Values that differ from the defaults and from what the files below hold.
void mark(Params &p)
{
    // The IP 0x0a000001 differs from the run file's 0x0a010203, and the delay 99.9 differs from
    // its 12.8. Source 1 and rate 2 equal the valid run file's values, so only the delay shows
    // whether the device block was read.
    p.storageParams->enableStoring = false;
    p.storageParams->baseDir = QStringLiteral("/marked");
    p.storageParams->autoSaveHistogram = false;
    p.storageParams->maxFileSize = 3;
    p.targetIPParams->ip = 0x0a000001;
    p.targetIPParams->tcpPort = 11;
    p.targetIPParams->udpPort = 12;
    p.measParams->repeat = true;
    p.measParams->stopTrigger = QStringLiteral("Marked");
    p.measParams->totalPeaks = 13;
    p.measParams->referencePeaks = 14;
    p.measParams->duration = 15;
    p.deviceParams->triggerSource = 1;
    p.deviceParams->triggerDelay = 99.9;
    p.deviceParams->samplingRateIndex = 2;
    // Both peak-bin sets get the same marks, so loadAnalysis can use one snapshot to stand for
    // either set.
    for (PeakBinParams *b : { p.measPeakBinParams, p.verPeakBinParams }) {
        b->timeMax = 500;
        b->referenceChannel = 5;
        b->threshold[2] = -0.02;
    }
    p.measCalibrationParams->calibrationFile = QStringLiteral("/marked/meas.clb2");
    p.verCalibrationParams->calibrationFile = QStringLiteral("/marked/ver.clb2");
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when the file opened and every byte was written; Truncate drops any earlier,
    // longer content.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Every block of loadRunParams accepts this run file. Keys appear in the sorted order
// QJsonDocument writes, counts and ports are strings, Repeat is a boolean and Trigger Delay a JSON
// number. loadRun rows patch substrings of it, so each patched text must occur only where meant:
// "\"Duration\"," matches only the stop-trigger value, since the Duration key is followed by a
// colon.
const QByteArray
    validRun("{\"Duration\":\"30\",\"IP\":\"10.1.2.3\",\"Reference Peaks\":\"200\",\"Repeat\":true,"
             "\"Sampling Rate\":\"2\",\"Stop Trigger\":\"Duration\",\"TCP\":\"2400\","
             "\"Total Peaks\":\"100\",\"Trigger Delay\":12.8,\"Trigger Source\":\"NIM-IN1\","
             "\"UDP\":\"4661\"}");

// An analysis file that passes the strict read.
QByteArray validAnalysis(const QString &calibration)
{
    // A time maximum of 900 keeps the set within the strict read's limit, unlike the default.
    // Reference channel 3 and the CFD peak area give values that a test can tell from the marks.
    // The calibration path is added beside the bin keys in the same compact object.
    PeakBinParams b;
    b.timeMax = 900;
    b.referenceChannel = 3;
    b.peakArea = paramsKeys::cfd;
    QJsonObject o;
    b.toJson(o);
    o.insert(paramsKeys::calibrationFile, calibration);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

class TestParams : public QObject
{
    Q_OBJECT
private:
    // QFile::remove simply fails for an absent file, so this works whether or not a test wrote
    // anything.
    void removeSettingsFiles()
    {
        for (const QString &name : settingsFiles)
            QFile::remove(settingsFilePath(name));
    }

private slots:
    void init() { removeSettingsFiles(); }
    void cleanup() { removeSettingsFiles(); }
    // rmdir removes the folder holding the settings files only when it is empty, so any other
    // content in it stays.
    void cleanupTestCase() { QDir().rmdir(QFileInfo(settingsFilePath(paramsKeys::runFile)).absolutePath()); }

    // Also checks that constructing a container writes none of the settings files, and that both
    // IP records start from the same defaults.
    void constructorWithoutFilesKeepsDefaults()
    {
        Params p;
        QVERIFY(*p.storageParams == StorageParams());
        QVERIFY(*p.deviceParams == DeviceParams());
        QVERIFY(*p.targetIPParams == DeviceIPParams());
        QVERIFY(*p.deviceIPParams == DeviceIPParams());
        QCOMPARE(*p.deviceInitParams->signedPages, QList<bool>({ true, true, true, true }));
        QCOMPARE(p.measParams->stopTrigger, QStringLiteral("Manual"));
        QCOMPARE(p.measParams->totalPeaks, 1000);
        QVERIFY(*p.measPeakBinParams == PeakBinParams());
        QVERIFY(*p.verPeakBinParams == PeakBinParams());
        QVERIFY(p.measCalibrationParams->calibrationFile.isEmpty());
        QVERIFY(p.verCalibrationParams->calibrationFile.isEmpty());
        for (const QString &name : settingsFiles)
            QVERIFY(!QFile::exists(settingsFilePath(name)));
    }

    void constructorLoadsSettingsFiles()
    {
        QVERIFY(writeAll(settingsFilePath(QStringLiteral(".params")),
                         "{\"Auto Save Histogram\":false,\"Base Directory\":\"/ws\",\"Enable Storing\":false,"
                         "\"Max. File Size\":\"20\"}"));
        QVERIFY(writeAll(settingsFilePath(QStringLiteral(".run")), validRun));
        QVERIFY(writeAll(settingsFilePath(QStringLiteral(".meas_histograms")),
                         validAnalysis(QStringLiteral("/c/meas.clb2"))));
        // The log-book analysis file differs from the measurement one only in reference channel 4,
        // which this replace puts in place of the compact "3"; the checks below show each file
        // reaching its own set.
        QVERIFY(writeAll(settingsFilePath(QStringLiteral(".ver_histograms")),
                         validAnalysis(QStringLiteral("/c/ver.clb2"))
                             .replace("\"Reference Ch.\":\"3\"", "\"Reference Ch.\":\"4\"")));
        Params p;
        QCOMPARE(p.storageParams->baseDir, QStringLiteral("/ws"));
        QCOMPARE(p.storageParams->maxFileSize, 20);
        QCOMPARE(p.storageParams->enableStoring, false);
        QCOMPARE(p.targetIPParams->ip, quint32(0x0a010203));
        QCOMPARE(p.deviceIPParams->ip, DeviceIPParams::defaultIp); // never stored in a file
        QCOMPARE(p.measParams->stopTrigger, QStringLiteral("Duration"));
        QCOMPARE(p.deviceParams->samplingRateIndex, 2);
        QCOMPARE(p.measPeakBinParams->referenceChannel, 3);
        QCOMPARE(p.measPeakBinParams->timeMax, 900);
        QCOMPARE(p.verPeakBinParams->referenceChannel, 4);
        QCOMPARE(p.measCalibrationParams->calibrationFile, QStringLiteral("/c/meas.clb2"));
        QCOMPARE(p.verCalibrationParams->calibrationFile, QStringLiteral("/c/ver.clb2"));
    }

    void storageBytes_data()
    {
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QByteArray>("expected");
        // The folder is fixed so the bytes do not depend on the machine's Documents path. The
        // expected bytes show sorted keys, bare booleans, the size as a string and the non-ASCII
        // letter as raw UTF-8 rather than an escape.
        QTest::newRow("defaults but folder")
            << false
            << QByteArray("{\"Auto Save Histogram\":true,\"Base Directory\":\"/home/u/Tarvel W\xc3\xbc\","
                          "\"Enable Storing\":true,\"Max. File Size\":\"1000\"}");
        // The backslash and quotes in the folder come out escaped, and the int maximum 2147483647
        // is written in full.
        QTest::newRow("custom") << true
                                << QByteArray("{\"Auto Save Histogram\":false,\"Base Directory\":"
                                              "\"C:\\\\data\\\"q\\\"\",\"Enable Storing\":false,"
                                              "\"Max. File Size\":\"2147483647\"}");
    }
    void storageBytes()
    {
        QFETCH(bool, custom);
        QFETCH(QByteArray, expected);
        TempWorkspace ws;
        StorageParams s;
        s.baseDir = QStringLiteral("/home/u/Tarvel Wü");
        if (custom) {
            s.enableStoring = false;
            s.autoSaveHistogram = false;
            s.baseDir = QStringLiteral("C:\\data\"q\"");
            s.maxFileSize = 2147483647;
        }
        const QString path = ws.filePath(QStringLiteral("p.params"));
        QVERIFY(s.save(path));
        QCOMPARE(readAll(path), expected);
        // load must restore a record equal to the one saved.
        StorageParams back;
        QVERIFY(back.load(path));
        QVERIFY(back == s);
    }

    void runBytes_data()
    {
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QByteArray>("expected");
        // Defaults write the IP in dotted form, the source as "NIM-IN" followed by its index, and
        // the delay 0 as a bare number.
        QTest::newRow("defaults") << false
                                  << QByteArray("{\"Duration\":\"60\",\"IP\":\"192.168.10.16\","
                                                "\"Reference Peaks\":\"1000\",\"Repeat\":false,"
                                                "\"Sampling Rate\":\"0\",\"Stop Trigger\":\"Manual\","
                                                "\"TCP\":\"24\",\"Total Peaks\":\"1000\",\"Trigger Delay\":0,"
                                                "\"Trigger Source\":\"NIM-IN0\",\"UDP\":\"4660\"}");
        // The writer does not check ranges: total -1 and UDP 0 are written as given. 0xff000a01 is
        // written octet by octet from the top, as 255.0.10.1.
        QTest::newRow("custom") << true
                                << QByteArray(
                                       "{\"Duration\":\"3600\",\"IP\":\"255.0.10.1\","
                                       "\"Reference Peaks\":\"7\",\"Repeat\":true,"
                                       "\"Sampling Rate\":\"3\",\"Stop Trigger\":\"ReferencePeaks\","
                                       "\"TCP\":\"65535\",\"Total Peaks\":\"-1\",\"Trigger Delay\":12.8,"
                                       "\"Trigger Source\":\"NIM-IN1\",\"UDP\":\"0\"}");
    }
    void runBytes()
    {
        QFETCH(bool, custom);
        QFETCH(QByteArray, expected);
        TempWorkspace ws;
        Params p;
        if (custom) {
            p.measParams->repeat = true;
            p.measParams->stopTrigger = QStringLiteral("ReferencePeaks");
            p.measParams->totalPeaks = -1;
            p.measParams->referencePeaks = 7;
            p.measParams->duration = 3600;
            p.targetIPParams->ip = 0xff000a01;
            p.targetIPParams->tcpPort = 65535;
            p.targetIPParams->udpPort = 0;
            p.deviceParams->triggerSource = 1;
            p.deviceParams->triggerDelay = 12.8;
            p.deviceParams->samplingRateIndex = 3;
        }
        const QString path = ws.filePath(QStringLiteral("1_20260101_parameter.json"));
        QVERIFY(p.saveRunParams(path));
        QCOMPARE(readAll(path), expected);

        // Read back by another container: every value returns.
        Params q;
        QStringList log;
        recordSignals(q, &log);
        // With all three blocks asked, one signal per block arrives, in the order ip, behavior,
        // device.
        QVERIFY(q.loadRunParams(path, true, true, true));
        QCOMPARE(log, QStringList({ "ip", "behavior", "device" }));
        QVERIFY(*q.targetIPParams == *p.targetIPParams);
        QVERIFY(*q.deviceParams == *p.deviceParams);
        // Compared directly because DeviceParams equality rounds the delay to one decimal and
        // would hide a small drift.
        QCOMPARE(q.deviceParams->triggerDelay, p.deviceParams->triggerDelay);
        QCOMPARE(q.measParams->repeat, p.measParams->repeat);
        QCOMPARE(q.measParams->stopTrigger, p.measParams->stopTrigger);
        QCOMPARE(q.measParams->totalPeaks, p.measParams->totalPeaks);
        QCOMPARE(q.measParams->referencePeaks, p.measParams->referencePeaks);
        QCOMPARE(q.measParams->duration, p.measParams->duration);
    }

    void analysisBytes_data()
    {
        QTest::addColumn<bool>("ver");
        QTest::addColumn<QByteArray>("expected");
        // Internal values are in SI units and are written in display units: charge is multiplied
        // by 1e12 to pC and voltage by 1e3 to mV, so -5202e-12 becomes -5202 and 0.254 becomes
        // 254. Times, CFD delay and reference channel are written as strings, the other numbers as
        // JSON numbers. The measurement row is the default set plus its calibration path.
        QTest::newRow("measurement set")
            << false
            << QByteArray(
                   "{\"Calibration File\":\"/c/m.clb2\",\"Charge Width (pC)\":1,\"Delay for CFD\":\"3\","
                   "\"Max. Charge (pC)\":100,\"Max. Time (ns)\":\"1000\",\"Max. Voltage (mV)\":100,"
                   "\"Min. Charge (pC)\":-100,\"Min. Time (ns)\":\"0\",\"Min. Voltage (mV)\":-100,"
                   "\"Peak Area\":\"Leading Edge\",\"Peak Edge Fall\":[false,false,false,false,false,"
                   "false,false,false],\"Peak Threshold\":[0,0,0,0,0,0,0,0],\"Rate for CFD\":0.5,"
                   "\"Reference Ch.\":\"0\",\"Time Width (ns)\":\"10\",\"Voltage Width (mV)\":1}");
        // The log-book row shows the edited set: unedited thresholds stay 0 and edge flags false.
        // Its calibration path is empty because only the measurement one was set.
        QTest::newRow("log-book set")
            << true
            << QByteArray("{\"Calibration File\":\"\",\"Charge Width (pC)\":0.5,\"Delay for CFD\":\"12\","
                          "\"Max. Charge (pC)\":2500,\"Max. Time (ns)\":\"994\",\"Max. Voltage (mV)\":254,"
                          "\"Min. Charge (pC)\":-5202,\"Min. Time (ns)\":\"4\",\"Min. Voltage (mV)\":-12.5,"
                          "\"Peak Area\":\"Baseline\",\"Peak Edge Fall\":[true,false,false,false,false,false,"
                          "false,true],\"Peak Threshold\":[-0.0125,0,0,0,0,0,0,0.25],\"Rate for CFD\":0.35,"
                          "\"Reference Ch.\":\"7\",\"Time Width (ns)\":\"3\",\"Voltage Width (mV)\":0.25}");
    }
    void analysisBytes()
    {
        QFETCH(bool, ver);
        QFETCH(QByteArray, expected);
        TempWorkspace ws;
        Params p;
        p.measCalibrationParams->calibrationFile = QStringLiteral("/c/m.clb2");
        PeakBinParams &b = *p.verPeakBinParams;
        b.chargeMin = -5202e-12;
        b.chargeMax = 2500e-12;
        b.chargeWidth = 0.5e-12;
        b.voltageMin = -12.5e-3;
        b.voltageMax = 0.254;
        b.voltageWidth = 0.25e-3;
        b.timeMin = 4;
        b.timeMax = 994;
        b.timeWidth = 3;
        b.referenceChannel = 7;
        b.threshold[0] = -0.0125;
        b.threshold[7] = 0.25;
        b.edgeFall[0] = true;
        b.edgeFall[7] = true;
        b.peakArea = paramsKeys::baseline;
        b.cfdDelay = 12;
        b.cfdRate = 0.35;
        const QString path = ws.filePath(QStringLiteral("1_20260101_analysis_parameter.json"));
        // ver picks both the bin set and the calibration path that are written; edits to the other
        // set must not appear.
        QVERIFY(p.saveAnalysisParams(ver, path));
        QCOMPARE(readAll(path), expected);
    }

    void saveAnalysisDefaultPaths_data()
    {
        QTest::addColumn<bool>("ver");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("measurement") << false << QStringLiteral(".meas_histograms");
        QTest::newRow("log book") << true << QStringLiteral(".ver_histograms");
    }
    // An empty path writes the chosen set's default settings file, and the other set's file must
    // not appear.
    void saveAnalysisDefaultPaths()
    {
        QFETCH(bool, ver);
        QFETCH(QString, fileName);
        Params p;
        p.measCalibrationParams->calibrationFile = QStringLiteral("/m.clb2");
        p.verCalibrationParams->calibrationFile = QStringLiteral("/v.clb2");
        QVERIFY(p.saveAnalysisParams(ver, QString()));
        const QString path = settingsFilePath(fileName);
        QVERIFY(QFileInfo(path).isFile());
        const QJsonObject o = QJsonDocument::fromJson(readAll(path)).object();
        QCOMPARE(o.value(paramsKeys::calibrationFile).toString(),
                 ver ? QStringLiteral("/v.clb2") : QStringLiteral("/m.clb2"));
        const QString other
            = settingsFilePath(ver ? QStringLiteral(".meas_histograms") : QStringLiteral(".ver_histograms"));
        QVERIFY(!QFile::exists(other));
    }

    // Each row patches validRun, loads the chosen blocks into a marked container and lists the
    // values expected afterwards, so a block that was not read shows mark()'s values. As the rows
    // show, c reads the IP and TCP port, b the stop trigger and peak counts, and d the trigger
    // source, rate and delay.
    void loadRun_data()
    {
        QTest::addColumn<QByteArray>("replace"); // text in validRun to replace
        QTest::addColumn<QByteArray>("with");
        QTest::addColumn<QString>("blocks"); // c, b, d
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("signalOrder");
        QTest::addColumn<quint32>("ip");
        QTest::addColumn<int>("tcp");
        QTest::addColumn<QString>("stopTrigger");
        QTest::addColumn<int>("totalPeaks");
        QTest::addColumn<int>("triggerSource");
        QTest::addColumn<int>("samplingRateIndex");
        QTest::addColumn<double>("triggerDelay");

        const QStringList all { "ip", "behavior", "device" };
        const QStringList noDevice { "ip", "behavior" };
        const quint32 fileIp = 0x0a010203;
        const quint32 markIp = 0x0a000001;
        // Marked device values: source 1, rate 2, delay 99.9; file: 1, 2, 12.8.
        QTest::newRow("all blocks") << QByteArray() << QByteArray() << "cbd" << true << all << fileIp << 2400
                                    << "Duration" << 100 << 1 << 2 << 12.8;
        QTest::newRow("connection only")
            << QByteArray() << QByteArray() << "c" << true << QStringList { "ip" } << fileIp << 2400
            << "Marked" << 13 << 1 << 2 << 99.9;
        QTest::newRow("behaviour only")
            << QByteArray() << QByteArray() << "b" << true << QStringList { "behavior" } << markIp << 11
            << "Duration" << 100 << 1 << 2 << 99.9;
        QTest::newRow("device only") << QByteArray() << QByteArray() << "d" << true
                                     << QStringList { "device" } << markIp << 11 << "Marked" << 13 << 1 << 2
                                     << 12.8;
        QTest::newRow("none") << QByteArray() << QByteArray() << "" << true << QStringList() << markIp << 11
                              << "Marked" << 13 << 1 << 2 << 99.9;
        // A bad trigger source refuses the device block as a whole: the call returns false and the
        // delay keeps its mark, yet connection and behaviour are still read and signalled.
        QTest::newRow("source not NIM") << QByteArray("NIM-IN1") << QByteArray("TRG-IN0") << "cbd" << false
                                        << noDevice << fileIp << 2400 << "Duration" << 100 << 1 << 2 << 99.9;
        QTest::newRow("source lower case")
            << QByteArray("NIM-IN1") << QByteArray("nim-in0") << "cbd" << false << noDevice << fileIp << 2400
            << "Duration" << 100 << 1 << 2 << 99.9;
        QTest::newRow("source missing")
            << QByteArray("\"Trigger Source\"") << QByteArray("\"Trigger Src\"") << "cbd" << false << noDevice
            << fileIp << 2400 << "Duration" << 100 << 1 << 2 << 99.9;
        QTest::newRow("source 7") << QByteArray("NIM-IN1") << QByteArray("NIM-IN7") << "cbd" << false
                                  << noDevice << fileIp << 2400 << "Duration" << 100 << 1 << 2 << 99.9;
        // A source with no index after the prefix is taken as 0, and the whole file passes.
        QTest::newRow("source no digit") << QByteArray("NIM-IN1") << QByteArray("NIM") << "cbd" << true << all
                                         << fileIp << 2400 << "Duration" << 100 << 0 << 2 << 12.8;
        QTest::newRow("rate 4") << QByteArray("\"Sampling Rate\":\"2\"")
                                << QByteArray("\"Sampling Rate\":\"4\"") << "cbd" << false << noDevice
                                << fileIp << 2400 << "Duration" << 100 << 1 << 2 << 99.9;
        // A refused device block with nothing else asked gives false and no signal at all.
        QTest::newRow("rate negative")
            << QByteArray("\"Sampling Rate\":\"2\"") << QByteArray("\"Sampling Rate\":\"-1\"") << "d" << false
            << QStringList() << markIp << 11 << "Marked" << 13 << 1 << 2 << 99.9;
        // A missing rate key falls back to index 0 without failing.
        QTest::newRow("rate missing")
            << QByteArray("\"Sampling Rate\":\"2\",") << QByteArray() << "d" << true
            << QStringList { "device" } << markIp << 11 << "Marked" << 13 << 1 << 0 << 12.8;
        // The older Sampling Interval key takes precedence over Sampling Rate when both appear.
        QTest::newRow("older interval wins")
            << QByteArray("\"Sampling Rate\":\"2\"")
            << QByteArray("\"Sampling Interval\":\"1\",\"Sampling Rate\":\"3\"") << "d" << true
            << QStringList { "device" } << markIp << 11 << "Marked" << 13 << 1 << 1 << 12.8;
        QTest::newRow("older interval alone")
            << QByteArray("\"Sampling Rate\":\"2\"") << QByteArray("\"Sampling Interval\":\"3\"") << "d"
            << true << QStringList { "device" } << markIp << 11 << "Marked" << 13 << 1 << 3 << 12.8;
        // 1632 is accepted and 1632.5 refused, so the upper bound is inclusive.
        QTest::newRow("delay at the limit")
            << QByteArray("\"Trigger Delay\":12.8") << QByteArray("\"Trigger Delay\":1632") << "d" << true
            << QStringList { "device" } << markIp << 11 << "Marked" << 13 << 1 << 2 << 1632.0;
        QTest::newRow("delay above the limit")
            << QByteArray("\"Trigger Delay\":12.8") << QByteArray("\"Trigger Delay\":1632.5") << "d" << false
            << QStringList() << markIp << 11 << "Marked" << 13 << 1 << 2 << 99.9;
        QTest::newRow("delay negative")
            << QByteArray("\"Trigger Delay\":12.8") << QByteArray("\"Trigger Delay\":-6.4") << "d" << false
            << QStringList() << markIp << 11 << "Marked" << 13 << 1 << 2 << 99.9;
        // A delay given as text is no error; it reads as 0.
        QTest::newRow("delay as text")
            << QByteArray("\"Trigger Delay\":12.8") << QByteArray("\"Trigger Delay\":\"12.8\"") << "d" << true
            << QStringList { "device" } << markIp << 11 << "Marked" << 13 << 1 << 2 << 0.0;
        // A malformed IP is not refused either: the address becomes 0 and the ip signal still
        // fires.
        QTest::newRow("octet above 255")
            << QByteArray("10.1.2.3") << QByteArray("10.1.2.256") << "c" << true << QStringList { "ip" }
            << quint32(0) << 2400 << "Marked" << 13 << 1 << 2 << 99.9;
        QTest::newRow("three octets")
            << QByteArray("10.1.2.3") << QByteArray("10.1.2") << "c" << true << QStringList { "ip" }
            << quint32(0) << 2400 << "Marked" << 13 << 1 << 2 << 99.9;
        // Any port that is not a string holding an integer from 0 to 65535 becomes 0, and the
        // connection block still succeeds.
        QTest::newRow("tcp above 65535")
            << QByteArray("\"TCP\":\"2400\"") << QByteArray("\"TCP\":\"65536\"") << "c" << true
            << QStringList { "ip" } << fileIp << 0 << "Marked" << 13 << 1 << 2 << 99.9;
        QTest::newRow("tcp 65535") << QByteArray("\"TCP\":\"2400\"") << QByteArray("\"TCP\":\"65535\"") << "c"
                                   << true << QStringList { "ip" } << fileIp << 65535 << "Marked" << 13 << 1
                                   << 2 << 99.9;
        QTest::newRow("tcp negative")
            << QByteArray("\"TCP\":\"2400\"") << QByteArray("\"TCP\":\"-1\"") << "c" << true
            << QStringList { "ip" } << fileIp << 0 << "Marked" << 13 << 1 << 2 << 99.9;
        QTest::newRow("tcp as number")
            << QByteArray("\"TCP\":\"2400\"") << QByteArray("\"TCP\":2400") << "c" << true
            << QStringList { "ip" } << fileIp << 0 << "Marked" << 13 << 1 << 2 << 99.9;
        // The older stop names are renamed on load, Pulse to TotalPeaks and ReferencePulse to
        // ReferencePeaks. Any other text, even one that differs only in case, is kept as it is.
        QTest::newRow("stop Pulse") << QByteArray("\"Duration\",") << QByteArray("\"Pulse\",") << "b" << true
                                    << QStringList { "behavior" } << markIp << 11 << "TotalPeaks" << 100 << 1
                                    << 2 << 99.9;
        QTest::newRow("stop ReferencePulse")
            << QByteArray("\"Duration\",") << QByteArray("\"ReferencePulse\",") << "b" << true
            << QStringList { "behavior" } << markIp << 11 << "ReferencePeaks" << 100 << 1 << 2 << 99.9;
        QTest::newRow("stop other text kept")
            << QByteArray("\"Duration\",") << QByteArray("\"pulse\",") << "b" << true
            << QStringList { "behavior" } << markIp << 11 << "pulse" << 100 << 1 << 2 << 99.9;
        // A missing key leaves an empty stop trigger rather than the mark.
        QTest::newRow("stop missing")
            << QByteArray("\"Stop Trigger\"") << QByteArray("\"Stop\"") << "b" << true
            << QStringList { "behavior" } << markIp << 11 << "" << 100 << 1 << 2 << 99.9;
        // Counts must be strings holding integers; "1e3" reads as 0.
        QTest::newRow("total not an integer")
            << QByteArray("\"Total Peaks\":\"100\"") << QByteArray("\"Total Peaks\":\"1e3\"") << "b" << true
            << QStringList { "behavior" } << markIp << 11 << "Duration" << 0 << 1 << 2 << 99.9;
        // Only the newer name of the peak counts is read.
        QTest::newRow("older total not read")
            << QByteArray("\"Total Peaks\":\"100\"") << QByteArray("\"Total Pulse\":\"100\"") << "b" << true
            << QStringList { "behavior" } << markIp << 11 << "Duration" << 0 << 1 << 2 << 99.9;
    }
    void loadRun()
    {
        QFETCH(QByteArray, replace);
        QFETCH(QByteArray, with);
        QFETCH(QString, blocks);
        QFETCH(bool, ok);
        QFETCH(QStringList, signalOrder);
        QFETCH(quint32, ip);
        QFETCH(int, tcp);
        QFETCH(QString, stopTrigger);
        QFETCH(int, totalPeaks);
        QFETCH(int, triggerSource);
        QFETCH(int, samplingRateIndex);
        QFETCH(double, triggerDelay);

        QByteArray json = validRun;
        // An empty replace loads validRun unchanged. Otherwise the QVERIFY stops a row whose text
        // no longer occurs from quietly testing the unpatched file.
        if (!replace.isEmpty()) {
            QVERIFY(json.contains(replace));
            json.replace(replace, with);
        }
        TempWorkspace ws;
        const QString path = ws.filePath(QStringLiteral("run.json"));
        QVERIFY(writeAll(path, json));

        Params p;
        mark(p);
        QStringList log;
        // Recording starts after mark and before the load, so the log holds only what the reader
        // emits.
        recordSignals(p, &log);
        QCOMPARE(p.loadRunParams(path, blocks.contains('c'), blocks.contains('b'), blocks.contains('d')), ok);
        QCOMPARE(log, signalOrder);
        QCOMPARE(p.targetIPParams->ip, ip);
        QCOMPARE(int(p.targetIPParams->tcpPort), tcp);
        QCOMPARE(p.measParams->stopTrigger, stopTrigger);
        QCOMPARE(p.measParams->totalPeaks, totalPeaks);
        QCOMPARE(p.deviceParams->triggerSource, triggerSource);
        QCOMPARE(p.deviceParams->samplingRateIndex, samplingRateIndex);
        QCOMPARE(p.deviceParams->triggerDelay, triggerDelay);
    }

    // Files that are missing or do not hold a JSON object: every reader
    // fails, changes nothing and signals nothing.
    void unreadableFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("create");
        // The slot creates the path only when create is set, so this row leaves it absent.
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("array") << QByteArray("[{\"IP\":\"1.2.3.4\"}]") << true;
        QTest::newRow("text") << QByteArray("\"Base Directory\"") << true;
        QTest::newRow("not json") << QByteArray("Base Directory = /") << true;
        QTest::newRow("truncated") << validRun.left(validRun.size() - 10) << true;
        // A number beyond the double range makes the whole file unreadable, like any other
        // malformed content.
        QTest::newRow("number out of range") << QByteArray("{\"Trigger Delay\":1e999}") << true;
        // The content is unused here; the slot recognises this tag and makes a folder at the path
        // instead of a file.
        QTest::newRow("directory") << QByteArray() << true;
    }
    void unreadableFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, create);
        TempWorkspace ws;
        const QString path = ws.filePath(QStringLiteral("settings"));
        if (create && QByteArray(QTest::currentDataTag()) == "directory")
            QVERIFY(QDir().mkpath(path));
        else if (create)
            QVERIFY(writeAll(path, content));

        Params p;
        mark(p);
        // Copies taken after mark serve as the expected state, since no reader may change
        // anything.
        const StorageParams storage = *p.storageParams;
        const PeakBinParams meas = *p.measPeakBinParams;
        const PeakBinParams ver = *p.verPeakBinParams;
        QStringList log;
        recordSignals(p, &log);

        // Every reader is tried on the same path, each with all of its parts asked.
        QVERIFY(!p.storageParams->load(path));
        QVERIFY(!p.loadRunParams(path, true, true, true));
        QVERIFY(!p.loadAnalysisParams(false, path, true, true));
        QVERIFY(!p.loadAnalysisParams(true, path, true, true));
        QCOMPARE(log, QStringList());
        QVERIFY(*p.storageParams == storage);
        QCOMPARE(p.targetIPParams->ip, quint32(0x0a000001));
        QCOMPARE(p.measParams->stopTrigger, QStringLiteral("Marked"));
        QCOMPARE(p.deviceParams->triggerDelay, 99.9);
        QVERIFY(*p.measPeakBinParams == meas);
        QVERIFY(*p.verPeakBinParams == ver);
        QCOMPARE(p.measCalibrationParams->calibrationFile, QStringLiteral("/marked/meas.clb2"));
        QCOMPARE(p.verCalibrationParams->calibrationFile, QStringLiteral("/marked/ver.clb2"));
    }

    void storageLoad_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("enableStoring");
        QTest::addColumn<QString>("baseDir"); // empty: the default folder
        QTest::addColumn<bool>("autoSave");
        QTest::addColumn<int>("maxFileSize");
        // A load succeeds on any JSON object and sets every field. A missing or invalid flag
        // becomes false, although the defaults are true. A missing, empty or non-text folder
        // becomes the default folder. The size is kept only when it is a string holding a positive
        // integer; otherwise it becomes 1000.
        QTest::newRow("all keys") << QByteArray("{\"Auto Save Histogram\":true,\"Base Directory\":\"/w\","
                                                "\"Enable Storing\":true,\"Max. File Size\":\"250\"}")
                                  << true << "/w" << true << 250;
        QTest::newRow("empty object") << QByteArray("{}") << false << "" << false << 1000;
        QTest::newRow("empty folder")
            << QByteArray("{\"Base Directory\":\"\",\"Max. File Size\":\"5\"}") << false << "" << false << 5;
        QTest::newRow("folder not a text")
            << QByteArray("{\"Base Directory\":[\"/w\"]}") << false << "" << false << 1000;
        QTest::newRow("size 0") << QByteArray("{\"Base Directory\":\"/w\",\"Max. File Size\":\"0\"}") << false
                                << "/w" << false << 1000;
        QTest::newRow("size negative")
            << QByteArray("{\"Max. File Size\":\"-5\"}") << false << "" << false << 1000;
        QTest::newRow("size not an integer")
            << QByteArray("{\"Max. File Size\":\"1.5\"}") << false << "" << false << 1000;
        QTest::newRow("size as number")
            << QByteArray("{\"Max. File Size\":250}") << false << "" << false << 1000;
        QTest::newRow("size 1") << QByteArray("{\"Max. File Size\":\"1\"}") << false << "" << false << 1;
        // Flags must be JSON booleans: the text "true" and the number 1 both read as false.
        QTest::newRow("flags as texts")
            << QByteArray("{\"Auto Save Histogram\":\"true\",\"Enable Storing\":1}") << false << "" << false
            << 1000;
    }
    void storageLoad()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, enableStoring);
        QFETCH(QString, baseDir);
        QFETCH(bool, autoSave);
        QFETCH(int, maxFileSize);
        TempWorkspace ws;
        const QString path = ws.filePath(QStringLiteral(".params"));
        QVERIFY(writeAll(path, json));
        StorageParams s;
        // Each field starts at the opposite of its expected value, or at "/before" and 77, so a
        // field that load left untouched would fail its check.
        s.enableStoring = !enableStoring;
        s.autoSaveHistogram = !autoSave;
        s.baseDir = QStringLiteral("/before");
        s.maxFileSize = 77;
        QVERIFY(s.load(path));
        QCOMPARE(s.enableStoring, enableStoring);
        // An empty expected folder in a row stands for the default folder.
        QCOMPARE(s.baseDir, baseDir.isEmpty() ? StorageParams::defaultBaseDir() : baseDir);
        QVERIFY(!s.baseDir.isEmpty());
        QCOMPARE(s.autoSaveHistogram, autoSave);
        QCOMPARE(s.maxFileSize, maxFileSize);
    }

    void loadAnalysis_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ver");
        QTest::addColumn<bool>("peakBin");
        QTest::addColumn<bool>("calibration");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("signalOrder");
        QTest::addColumn<bool>("binRead");
        QTest::addColumn<QString>("calibrationFile");

        const QByteArray valid = validAnalysis(QStringLiteral("/new.clb2"));
        QByteArray defaults;
        {
            QJsonObject o;
            PeakBinParams().toJson(o);
            o.insert(paramsKeys::calibrationFile, QStringLiteral("/new.clb2"));
            defaults = QJsonDocument(o).toJson(QJsonDocument::Compact);
        }
        QByteArray switchedOff = valid;
        // The compact object has a single opening brace, so this replace adds the switch as its
        // first member.
        switchedOff.replace("{", "{\"Enable Calibration\":false,");
        QByteArray olderSwitchedOff = valid;
        olderSwitchedOff.replace("{", "{\"Calibration Enabled\":false,");

        // Bins and calibration are read independently, and each part emits its own signal when
        // taken. Refused bins still let the calibration path through. A file that switches
        // calibration off keeps the marked path while the bins are read. The call returns false
        // whenever an asked part is not taken, and true when nothing is asked.
        QTest::newRow("measurement set")
            << valid << false << true << true << true << QStringList { "measPeakBin", "measCalibration" }
            << true << "/new.clb2";
        QTest::newRow("log-book set")
            << valid << true << true << true << true << QStringList { "verPeakBin", "verCalibration" } << true
            << "/new.clb2";
        QTest::newRow("bins only") << valid << false << true << false << true << QStringList { "measPeakBin" }
                                   << true << "/marked/meas.clb2";
        QTest::newRow("calibration only") << valid << true << false << true << true
                                          << QStringList { "verCalibration" } << false << "/new.clb2";
        // The default time maximum 1000 is refused by the strict read; the
        // calibration file must still be taken.
        QTest::newRow("refused bins keep calibration")
            << defaults << false << true << true << false << QStringList { "measCalibration" } << false
            << "/new.clb2";
        QTest::newRow("refused bins, log book") << defaults << true << true << true << false
                                                << QStringList { "verCalibration" } << false << "/new.clb2";
        QTest::newRow("calibration switched off")
            << switchedOff << false << true << true << false << QStringList { "measPeakBin" } << true
            << "/marked/meas.clb2";
        // The older key name switches calibration off just as the newer one does.
        QTest::newRow("older switch off") << olderSwitchedOff << true << true << true << false
                                          << QStringList { "verPeakBin" } << true << "/marked/ver.clb2";
        QTest::newRow("nothing asked")
            << valid << false << false << false << true << QStringList() << false << "/marked/meas.clb2";
    }
    void loadAnalysis()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ver);
        QFETCH(bool, peakBin);
        QFETCH(bool, calibration);
        QFETCH(bool, ok);
        QFETCH(QStringList, signalOrder);
        QFETCH(bool, binRead);
        QFETCH(QString, calibrationFile);
        TempWorkspace ws;
        const QString path = ws.filePath(QStringLiteral("a.json"));
        QVERIFY(writeAll(path, json));

        Params p;
        mark(p);
        // mark gives both sets the same values, so this snapshot also stands for the log-book set
        // whenever ver is true.
        const PeakBinParams before = *p.measPeakBinParams;
        QStringList log;
        recordSignals(p, &log);
        QCOMPARE(p.loadAnalysisParams(ver, path, peakBin, calibration), ok);
        QCOMPARE(log, signalOrder);
        PeakBinParams *chosen = ver ? p.verPeakBinParams : p.measPeakBinParams;
        PeakBinParams *other = ver ? p.measPeakBinParams : p.verPeakBinParams;
        // 3 and 900 come from the file, 5 and 500 from mark.
        QCOMPARE(chosen->referenceChannel, binRead ? 3 : 5);
        QCOMPARE(chosen->timeMax, binRead ? 900 : 500);
        QVERIFY(*other == before);
        QCOMPARE((ver ? p.verCalibrationParams : p.measCalibrationParams)->calibrationFile, calibrationFile);
        QCOMPARE((ver ? p.measCalibrationParams : p.verCalibrationParams)->calibrationFile,
                 ver ? QStringLiteral("/marked/meas.clb2") : QStringLiteral("/marked/ver.clb2"));
    }

    void loadAnalysisClampedAsTheDialogShows()
    {
        // A file the program writes with its default parameters: its time
        // maximum (1000) lies beyond the readers' limit (994).
        QJsonObject o;
        PeakBinParams defaults;
        defaults.chargeMin = -9000e-12; // beyond -5202 pC
        defaults.chargeWidth = 10e-12;
        defaults.toJson(o);
        o.insert(paramsKeys::calibrationFile, QStringLiteral("/new.clb2"));
        TempWorkspace ws;
        const QString path = ws.filePath(QStringLiteral("a.json"));
        // The indented form written here is read the same way as the compact one.
        QVERIFY(writeAll(path, QJsonDocument(o).toJson()));
        const QByteArray stored = readAll(path);

        Params p;
        mark(p);
        QStringList log;
        recordSignals(p, &log);
        // The fifth argument makes the reader clamp out-of-range values instead of refusing the
        // set. The time maximum becomes timeUpperLimit and the charge minimum becomes
        // chargeLowerLimit, while the in-range charge maximum stays as it was.
        QVERIFY(p.loadAnalysisParams(true, path, true, true, true));
        QCOMPARE(log, (QStringList { "verPeakBin", "verCalibration" }));
        QCOMPARE(p.verPeakBinParams->timeMax, paramsKeys::timeUpperLimit);
        QCOMPARE(p.verPeakBinParams->chargeMin, paramsKeys::chargeLowerLimit);
        QCOMPARE(p.verPeakBinParams->chargeMax, defaults.chargeMax);
        QCOMPARE(p.verCalibrationParams->calibrationFile, QStringLiteral("/new.clb2"));
        // Clamping changes only the loaded values; the file keeps its bytes.
        QCOMPARE(readAll(path), stored);
    }

    void loadAnalysisWithoutPath()
    {
        // An empty path names no file, not the default one.
        Params p;
        // The default measurement file exists, so a reader that fell back to it would succeed and
        // signal.
        QVERIFY(p.saveAnalysisParams(false, QString()));
        QStringList log;
        recordSignals(p, &log);
        QVERIFY(!p.loadAnalysisParams(false, QString(), true, true));
        QVERIFY(log.isEmpty());
    }

    // A failed write reports false and leaves what was there.
    void failedWriteKeepsOldFile_data()
    {
        // Each of the three writers meets each of the four obstacles, giving twelve rows tagged
        // with writer and obstacle.
        QTest::addColumn<int>("writer"); // 0 .params, 1 run, 2 analysis
        QTest::addColumn<QString>("how");
        for (int writer = 0; writer < 3; ++writer) {
            for (const char *how :
                 { "file size limit", "path is a folder", "no parent folder", "read-only folder" })
                QTest::addRow("%d %s", writer, how) << writer << QString::fromLatin1(how);
        }
    }
    void failedWriteKeepsOldFile()
    {
        QFETCH(int, writer);
        QFETCH(QString, how);
        TempWorkspace ws;
        Params p;
        // Dispatches to the writer named by the row, so every obstacle is tried against the same
        // path.
        auto save = [&](const QString &path) {
            switch (writer) {
            case 0:
                return p.storageParams->save(path);
            case 1:
                return p.saveRunParams(path);
            default:
                return p.saveAnalysisParams(false, path);
            }
        };
        const QByteArray old("{\"old\":1}");
        QString path = ws.filePath(QStringLiteral("settings.json"));

        // Saving onto an existing folder must fail and leave the folder and its content in place.
        if (how == QLatin1String("path is a folder")) {
            QVERIFY(QDir().mkpath(path));
            QVERIFY(writeAll(path + QStringLiteral("/inside"), old));
            QVERIFY(!save(path));
            QVERIFY(QFileInfo(path).isDir());
            QCOMPARE(readAll(path + QStringLiteral("/inside")), old);
            return;
        }
        // The writer does not create missing parent folders.
        if (how == QLatin1String("no parent folder")) {
            QVERIFY(!save(ws.filePath(QStringLiteral("missing/settings.json"))));
            QVERIFY(!QFileInfo::exists(ws.filePath(QStringLiteral("missing"))));
            return;
        }

        QVERIFY(writeAll(path, old));
        // The save must fail while the FileSizeLimit object exists; the inner block ends its
        // lifetime before the retry below.
        if (how == QLatin1String("file size limit")) {
            bool saved = true;
            {
                FileSizeLimit limit;
                saved = save(path);
            }
            QVERIFY(!saved);
        } else {
            if (geteuid() == 0)
                QSKIP("permissions do not bind the super-user");
            // The folder stays readable and searchable but not writable. Rights are restored
            // before the check, so a failure does not leave the workspace undeletable.
            const QString folder = ws.path();
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            const bool saved = save(path);
            QFile::setPermissions(folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QVERIFY(!saved);
        }
        QCOMPARE(readAll(path), old);
        // Hidden files are listed too, so no temporary or partial file may remain beside the old
        // one.
        QCOMPARE(QDir(ws.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "settings.json" });
        // The same write succeeds once nothing stands in its way.
        QVERIFY(save(path));
        // The new content differs from the old, which shows that the file was really rewritten.
        QVERIFY(readAll(path) != old);
    }
};

VZ_TEST_MAIN(TestParams)
#include "tst_params.moc"
