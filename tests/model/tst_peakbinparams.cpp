/*
 * Qt Test cases that fix how PeakBinParams and CalibrationParams write themselves into, and read
 * themselves from, a QJsonObject. Most rows start from validObject(), change one key, and read the
 * result into a copy of marked(), so a refused read shows up as the record still equalling
 * marked(). PeakBinParams::fromJson is run both strictly and with clamping (its bool argument):
 * strict reads refuse range edges beyond their limits, while clamping reads move those edges onto
 * the limit. Both toJson methods merge into an object that already holds other keys, and the byte
 * comparisons depend on QJsonObject keeping its keys sorted.
 */
#include "calibrationparams.h"
#include "paramskeys.h"
#include "peakbinparams.h"
#include "testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

// Invalid JSON, or a top-level array, gives an empty object, because QJsonDocument::object()
// returns one for any document that is not an object.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// A record that passes every check, written out: the base the rows below
// change one key of.
QJsonObject validObject()
{
    // Default timeMax 1000 is refused by strict reads (see the limits rows), so 994 is used, the
    // highest time max a strict read accepts.
    PeakBinParams p;
    p.timeMax = 994;
    p.timeWidth = 2;
    QJsonObject o;
    // toJson only inserts its keys, so the fresh object holds exactly the record's own keys.
    p.toJson(o);
    return o;
}

// A record whose every field differs from the defaults and from the values
// the rows read, so a field left untouched is visible.
PeakBinParams marked()
{
    PeakBinParams p;
    // Stored in SI units and written in pC/mV: -3e-11 C becomes -30 pC and 0.04 V becomes 40 mV in
    // the custom byte row.
    p.chargeMin = -3e-11;
    p.chargeMax = 4e-11;
    p.chargeWidth = 2e-12;
    p.voltageMin = -0.03;
    p.voltageMax = 0.04;
    p.voltageWidth = 0.002;
    p.timeMin = 7;
    p.timeMax = 77;
    p.timeWidth = 7;
    p.referenceChannel = 6;
    // channelCount is 8 here: both written arrays in the expected bytes hold eight entries.
    for (int i = 0; i < channelCount; ++i) {
        // Each channel gets its own threshold, -0.001 for channel 0 down to -0.008 for channel 7,
        // so a read that shifts or misindexes channels fails a comparison.
        p.threshold[i] = -0.001 * (i + 1);
        p.edgeFall[i] = true;
    }
    // paramsKeys::cfd is written as the text "CFD" (custom byte row).
    p.peakArea = paramsKeys::cfd;
    p.cfdDelay = 9;
    p.cfdRate = 0.25;
    return p;
}

} // namespace

class TestPeakBinParams : public QObject
{
    Q_OBJECT
private slots:
    void defaults()
    {
        PeakBinParams p;
        // Charge defaults are in coulombs: ±1e-10 C, which is written as ±100 pC.
        QCOMPARE(p.chargeMin, -1e-10);
        QCOMPARE(p.chargeMax, 1e-10);
        QCOMPARE(p.chargeWidth, 1e-12);
        QCOMPARE(p.voltageMin, -0.1);
        QCOMPARE(p.voltageMax, 0.1);
        QCOMPARE(p.voltageWidth, 0.001);
        QCOMPARE(p.timeMin, 0);
        QCOMPARE(p.timeMax, 1000);
        QCOMPARE(p.timeWidth, 10);
        QCOMPARE(p.referenceChannel, 0);
        for (int i = 0; i < channelCount; ++i) {
            QCOMPARE(p.threshold[i], 0.0);
            QCOMPARE(p.edgeFall[i], false);
        }
        // The default peak area is the literal text, not a key constant.
        QCOMPARE(p.peakArea, QStringLiteral("Leading Edge"));
        QCOMPARE(p.cfdDelay, 3);
        QCOMPARE(p.cfdRate, 0.5);
    }

    void toJsonBytes_data()
    {
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QByteArray>("expected");
        // Times, the reference channel and the CFD delay are written as decimal texts; charges,
        // voltages, thresholds and the CFD rate as JSON numbers.
        QTest::newRow("defaults") << false
                                  << QByteArray(
                                         "{\"Charge Width (pC)\":1,\"Delay for CFD\":\"3\","
                                         "\"Max. Charge (pC)\":100,\"Max. Time (ns)\":\"1000\","
                                         "\"Max. Voltage (mV)\":100,\"Min. Charge (pC)\":-100,"
                                         "\"Min. Time (ns)\":\"0\",\"Min. Voltage (mV)\":-100,"
                                         "\"Other\":1,\"Peak Area\":\"Leading Edge\","
                                         "\"Peak Edge Fall\":[false,false,false,false,false,false,false,"
                                         "false],\"Peak Threshold\":[0,0,0,0,0,0,0,0],"
                                         "\"Rate for CFD\":0.5,\"Reference Ch.\":\"0\","
                                         "\"Time Width (ns)\":\"10\",\"Voltage Width (mV)\":1}");
        // Every value here is marked() converted: voltageWidth 0.002 V gives 2 mV, while
        // thresholds are written unscaled.
        QTest::newRow("custom") << true
                                << QByteArray("{\"Charge Width (pC)\":2,\"Delay for CFD\":\"9\","
                                              "\"Max. Charge (pC)\":40,\"Max. Time (ns)\":\"77\","
                                              "\"Max. Voltage (mV)\":40,\"Min. Charge (pC)\":-30,"
                                              "\"Min. Time (ns)\":\"7\",\"Min. Voltage (mV)\":-30,"
                                              "\"Other\":1,\"Peak Area\":\"CFD\","
                                              "\"Peak Edge Fall\":[true,true,true,true,true,true,true,true],"
                                              "\"Peak Threshold\":[-0.001,-0.002,-0.003,-0.004,-0.005,-0.006,"
                                              "-0.007,-0.008],\"Rate for CFD\":0.25,\"Reference Ch.\":\"6\","
                                              "\"Time Width (ns)\":\"7\",\"Voltage Width (mV)\":2}");
    }
    void toJsonBytes()
    {
        QFETCH(bool, custom);
        QFETCH(QByteArray, expected);
        const PeakBinParams p = custom ? marked() : PeakBinParams();
        QJsonObject o;
        // A key toJson does not own, which the expected bytes still contain: toJson merges rather
        // than replacing the object.
        o.insert(QStringLiteral("Other"), 1); // must stay
        p.toJson(o);
        // Compact output has no whitespace, so the bytes can be compared exactly.
        QCOMPARE(QJsonDocument(o).toJson(QJsonDocument::Compact), expected);
    }

    void roundTrip()
    {
        const PeakBinParams written = marked();
        QJsonObject o;
        written.toJson(o);
        // marked() lies inside every limit, so it must read back unchanged whether or not clamping
        // is on.
        for (bool clamp : { false, true }) {
            PeakBinParams read;
            QVERIFY(read.fromJson(o, clamp));
            // Uses the record's operator==, which compares every field including both arrays.
            QVERIFY(read == written);
        }
    }

    // Range edges against their limits: strict reads refuse, clamping reads
    // move the edge onto the limit.
    void limits_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("strictOk");
        QTest::addColumn<bool>("clampOk");
        QTest::addColumn<double>("clamped"); // the field in SI units after a clamping read

        // Clamping pulls 1000 down to the limit 994; time width is set to 1 for both time rows.
        QTest::newRow("default time max 1000")
            << paramsKeys::maxTime << QJsonValue(QStringLiteral("1000")) << false << true << 994.0;
        QTest::newRow("time max 994")
            << paramsKeys::maxTime << QJsonValue(QStringLiteral("994")) << true << true << 994.0;
        QTest::newRow("time min -5") << paramsKeys::minTime << QJsonValue(QStringLiteral("-5")) << false
                                     << true << 0.0;
        // The charge limit is 5202 pC, i.e. 5202 × 1e-12 = 5.202e-9 C after the read converts to
        // coulombs.
        QTest::newRow("charge min -6000")
            << paramsKeys::minCharge << QJsonValue(-6000) << false << true << -5.202e-9;
        QTest::newRow("charge min -5202")
            << paramsKeys::minCharge << QJsonValue(-5202) << true << true << -5.202e-9;
        QTest::newRow("charge max 6000")
            << paramsKeys::maxCharge << QJsonValue(6000) << false << true << 5.202e-9;
        // The voltage limit is 254 mV (0.254 V); 255 is already refused strictly.
        QTest::newRow("voltage min -300")
            << paramsKeys::minVoltage << QJsonValue(-300) << false << true << -0.254;
        QTest::newRow("voltage max 255")
            << paramsKeys::maxVoltage << QJsonValue(255) << false << true << 0.254;
        // Below the lower limit the upper edge is not clamped, and it then
        // lies below the lower edge: refused in both modes.
        QTest::newRow("charge max -6000")
            << paramsKeys::maxCharge << QJsonValue(-6000) << false << false << 0.0;
    }
    void limits()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, strictOk);
        QFETCH(bool, clampOk);
        QFETCH(double, clamped);

        QJsonObject o = validObject();
        o.insert(key, value);
        if (key == paramsKeys::maxTime || key == paramsKeys::minTime)
            o.insert(paramsKeys::timeWidth, QStringLiteral("1"));
        else
            o.insert(paramsKeys::chargeWidth, 10); // keeps a full-range charge axis within the bin limit

        // Reads start from marked() so a refused read can be told apart from one that wrote
        // default or row values.
        const PeakBinParams before = marked();
        PeakBinParams strict = before;
        QCOMPARE(strict.fromJson(o, false), strictOk);
        // A refused strict read must leave every field as it was.
        if (!strictOk)
            QVERIFY(strict == before);

        PeakBinParams clamp = before;
        QCOMPARE(clamp.fromJson(o, true), clampOk);
        // The refused row returns here, so the field lookup below is never reached with its 0.0.
        if (!clampOk) {
            QVERIFY(clamp == before);
            return;
        }
        // Each row names its key, which selects the one field to compare; all six keys used by the
        // rows are covered.
        double field = 0;
        if (key == paramsKeys::maxTime)
            field = clamp.timeMax;
        else if (key == paramsKeys::minTime)
            field = clamp.timeMin;
        else if (key == paramsKeys::minCharge)
            field = clamp.chargeMin;
        else if (key == paramsKeys::maxCharge)
            field = clamp.chargeMax;
        else if (key == paramsKeys::minVoltage)
            field = clamp.voltageMin;
        else if (key == paramsKeys::maxVoltage)
            field = clamp.voltageMax;
        // QCOMPARE compares doubles fuzzily, so -5202 × 1e-12 matches -5.202e-9.
        QCOMPARE(field, clamped);
    }

    // Values that would index arrays or size allocations are refused in both
    // modes and leave the record as it was.
    void unusableValues_data()
    {
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<bool>("ok");
        // Each row changes one key of validObject(); ok is the expected result in both read modes.
        auto row = [](const char *name, const QString &key, const QJsonValue &v, bool ok) {
            QJsonObject changes;
            changes.insert(key, v);
            QTest::newRow(name) << changes << ok;
        };
        // Valid channels are 0 to 7 (channelCount 8); 8 and -1 are refused.
        row("reference channel 7", paramsKeys::referenceChannel, QStringLiteral("7"), true);
        row("reference channel 8", paramsKeys::referenceChannel, QStringLiteral("8"), false);
        row("reference channel -1", paramsKeys::referenceChannel, QStringLiteral("-1"), false);
        // The older key is range-checked the same way as the newer one.
        row("older reference channel 9", paramsKeys::referenceChannelOld, QStringLiteral("9"), false);
        row("charge width 0", paramsKeys::chargeWidth, 0, false);
        row("charge width negative", paramsKeys::chargeWidth, -1, false);
        row("voltage width 0", paramsKeys::voltageWidth, 0, false);
        row("time width 0", paramsKeys::timeWidth, QStringLiteral("0"), false);
        row("time width negative", paramsKeys::timeWidth, QStringLiteral("-2"), false);
        // validObject() keeps the default max charge of 100 pC, so a min of 100 leaves an empty
        // range.
        row("charge min equals max", paramsKeys::minCharge, 100, false);
        row("voltage min above max", paramsKeys::minVoltage, 101, false);
        // validObject() sets time max 994, so min 994 leaves an empty range.
        row("time min equals max", paramsKeys::minTime, QStringLiteral("994"), false);
        // Range 200 pC over width 200/4096 pC gives exactly 4096 bins, the highest count accepted;
        // 4097 bins is refused.
        row("charge 4096 bins", paramsKeys::chargeWidth, 200.0 / 4096, true);
        row("charge 4097 bins", paramsKeys::chargeWidth, 200.0 / 4097, false);
        // 0.2 V / 1e-300 V is about 2e299 bins, far past any usable count.
        row("voltage far too many bins", paramsKeys::voltageWidth, 1e-300, false);
        // 994 ns over width 1 ns gives 994 bins, which is accepted.
        row("time 994 bins", paramsKeys::timeWidth, QStringLiteral("1"), true);
        // CFD delays 1 to 999 are accepted; 0 and 1000 are refused.
        row("cfd delay 1", paramsKeys::delayForCfd, QStringLiteral("1"), true);
        row("cfd delay 999", paramsKeys::delayForCfd, QStringLiteral("999"), true);
        row("cfd delay 0", paramsKeys::delayForCfd, QStringLiteral("0"), false);
        row("cfd delay 1000", paramsKeys::delayForCfd, QStringLiteral("1000"), false);
        row("cfd delay missing text", paramsKeys::delayForCfd, QStringLiteral("x"), false);
        row("infinite charge max", paramsKeys::maxCharge, std::numeric_limits<double>::infinity(), false);
        row("infinite threshold", paramsKeys::peakThreshold,
            QJsonArray { 0, 0, std::numeric_limits<double>::infinity() }, false);
        row("infinite cfd rate", paramsKeys::rateForCfd, -std::numeric_limits<double>::infinity(), false);
    }
    void unusableValues()
    {
        QFETCH(QJsonObject, changes);
        QFETCH(bool, ok);
        QJsonObject o = validObject();
        // insert() replaces the key validObject() already wrote.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            o.insert(it.key(), it.value());
        for (bool clamp : { false, true }) {
            const PeakBinParams before = marked();
            PeakBinParams p = before;
            QCOMPARE(p.fromJson(o, clamp), ok);
            if (!ok)
                QVERIFY(p == before);
            // Whether the read succeeded or not, the record must still pass isValid().
            QCOMPARE(p.isValid(), true);
        }
    }

    // Default timeMax 1000 passes isValid() but is above the 994 read limit, so a strict read of
    // the record's own output is refused while a clamping read lowers it to 994.
    void defaultRecordIsValidButUnreadable()
    {
        PeakBinParams p;
        QVERIFY(p.isValid());
        QJsonObject o;
        p.toJson(o);
        PeakBinParams strict = marked();
        QVERIFY(!strict.fromJson(o, false));
        QVERIFY(strict == marked());
        PeakBinParams clamp;
        QVERIFY(clamp.fromJson(o, true));
        QCOMPARE(clamp.timeMax, 994);
    }

    void emptyObjectIsRefused()
    {
        // Every width would be 0: nothing could be binned.
        for (bool clamp : { false, true }) {
            PeakBinParams p = marked();
            QVERIFY(!p.fromJson(QJsonObject(), clamp));
            QVERIFY(p == marked());
        }
    }

    void olderKeys_data()
    {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QJsonValue>("olderValue");
        QTest::addColumn<QString>("newer");
        QTest::addColumn<QJsonValue>("newerValue");
        // True when the older key's value must be the one read.
        QTest::addColumn<bool>("olderWins");

        const QJsonArray thrA { 0.011, 0.012, 0.013, 0.014, 0.015, 0.016, 0.017, 0.018 };
        const QJsonArray thrB { -0.5, -0.5, -0.5, -0.5, -0.5, -0.5, -0.5, -0.5 };
        const QJsonArray edgeA { true, false, true, false, true, false, true, false };
        const QJsonArray edgeB { false, true, false, true, false, true, false, true };
        // With both keys present the older one is used: channel 2, not 5.
        QTest::newRow("reference both")
            << paramsKeys::referenceChannelOld << QJsonValue(QStringLiteral("2"))
            << paramsKeys::referenceChannel << QJsonValue(QStringLiteral("5")) << true;
        // An empty key name means that key is not inserted.
        QTest::newRow("reference older only")
            << paramsKeys::referenceChannelOld << QJsonValue(QStringLiteral("2")) << QString() << QJsonValue()
            << true;
        QTest::newRow("reference newer only") << QString() << QJsonValue() << paramsKeys::referenceChannel
                                              << QJsonValue(QStringLiteral("5")) << false;
        QTest::newRow("threshold both") << paramsKeys::eventThreshold << QJsonValue(thrA)
                                        << paramsKeys::peakThreshold << QJsonValue(thrB) << true;
        QTest::newRow("threshold older only")
            << paramsKeys::eventThreshold << QJsonValue(thrA) << QString() << QJsonValue() << true;
        QTest::newRow("edge both") << paramsKeys::eventEdgeFall << QJsonValue(edgeA)
                                   << paramsKeys::peakEdgeFall << QJsonValue(edgeB) << true;
        QTest::newRow("edge newer only")
            << QString() << QJsonValue() << paramsKeys::peakEdgeFall << QJsonValue(edgeB) << false;
        // An older key that is present but malformed still wins.
        QTest::newRow("malformed older threshold wins")
            << paramsKeys::eventThreshold << QJsonValue(QStringLiteral("x")) << paramsKeys::peakThreshold
            << QJsonValue(thrB) << true;
    }
    void olderKeys()
    {
        QFETCH(QString, older);
        QFETCH(QJsonValue, olderValue);
        QFETCH(QString, newer);
        QFETCH(QJsonValue, newerValue);
        QFETCH(bool, olderWins);

        QJsonObject o = validObject();
        // validObject() writes the newer keys, so they are removed first; only the row's keys
        // remain.
        o.remove(paramsKeys::referenceChannel);
        o.remove(paramsKeys::peakThreshold);
        o.remove(paramsKeys::peakEdgeFall);
        if (!older.isEmpty())
            o.insert(older, olderValue);
        if (!newer.isEmpty())
            o.insert(newer, newerValue);

        PeakBinParams p;
        // A strict read must succeed in every row, including the malformed one.
        QVERIFY(p.fromJson(o, false));
        const QJsonValue winner = olderWins ? olderValue : newerValue;
        const QString winnerKey = olderWins ? older : newer;
        if (winnerKey == paramsKeys::referenceChannel || winnerKey == paramsKeys::referenceChannelOld) {
            QCOMPARE(p.referenceChannel, winner.toString().toInt());
        } else if (winnerKey == paramsKeys::peakThreshold || winnerKey == paramsKeys::eventThreshold) {
            for (int i = 0; i < channelCount; ++i)
                QCOMPARE(p.threshold[i], winner.toArray().at(i).toDouble());
        } else {
            for (int i = 0; i < channelCount; ++i)
                QCOMPARE(p.edgeFall[i], winner.toArray().at(i).toBool());
        }
    }

    void malformedArrays()
    {
        QJsonObject o = validObject();
        // A three-entry array with a text entry: the text and the five missing channels read as
        // 0.0, and the read still succeeds.
        o.insert(paramsKeys::peakThreshold, QJsonArray { 0.1, QStringLiteral("0.2"), 0.3 });
        // Only JSON true counts: the number 1 and null read as false, and a ninth entry does not
        // make the read fail.
        o.insert(paramsKeys::peakEdgeFall,
                 QJsonArray { true, 1, QJsonValue(), true, true, true, true, true, true });
        PeakBinParams p = marked();
        QVERIFY(p.fromJson(o, false));
        QCOMPARE(p.threshold[0], 0.1);
        QCOMPARE(p.threshold[1], 0.0); // text, not a number
        QCOMPARE(p.threshold[2], 0.3);
        for (int i = 3; i < channelCount; ++i)
            QCOMPARE(p.threshold[i], 0.0);
        // Expected flags for the nine-entry array above, first eight entries only.
        const bool edges[channelCount] = { true, false, false, true, true, true, true, true };
        for (int i = 0; i < channelCount; ++i)
            QCOMPARE(p.edgeFall[i], edges[i]);
    }

    void timesAreDecimalTexts_data()
    {
        QTest::addColumn<QJsonValue>("minTime");
        QTest::addColumn<int>("expected");
        // Only a decimal integer text is read; a JSON number, a fraction, letters, a value beyond
        // int and a missing key all give 0 without refusing the read.
        QTest::newRow("text 5") << QJsonValue(QStringLiteral("5")) << 5;
        QTest::newRow("number 5") << QJsonValue(5) << 0;
        QTest::newRow("not an integer") << QJsonValue(QStringLiteral("5.5")) << 0;
        QTest::newRow("letters") << QJsonValue(QStringLiteral("five")) << 0;
        QTest::newRow("beyond int") << QJsonValue(QStringLiteral("4294967296")) << 0;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0;
    }
    void timesAreDecimalTexts()
    {
        QFETCH(QJsonValue, minTime);
        QFETCH(int, expected);
        // A time min of 0 stays below validObject()'s max of 994, so every row's read must
        // succeed.
        QJsonObject o = validObject();
        if (minTime.isUndefined())
            o.remove(paramsKeys::minTime);
        else
            o.insert(paramsKeys::minTime, minTime);
        PeakBinParams p = marked();
        QVERIFY(p.fromJson(o, false));
        QCOMPARE(p.timeMin, expected);
    }

    void chargeAndVoltageUnits()
    {
        QJsonObject o = validObject();
        // Charges are read in pC and multiplied by 1e-12; voltages in mV by 1e-3.
        o.insert(paramsKeys::minCharge, -50);
        // A max of 0 C is still above the -50 pC min, so the range stays valid and the read
        // succeeds.
        o.insert(paramsKeys::maxCharge, QStringLiteral("100")); // not a number: 0
        o.insert(paramsKeys::minVoltage, -2.5);
        PeakBinParams p;
        QVERIFY(p.fromJson(o, false));
        QCOMPARE(p.chargeMin, -50 * 1e-12);
        QCOMPARE(p.chargeMax, 0.0);
        QCOMPARE(p.voltageMin, -2.5 * 0.001);
    }

    void peakAreaBlock_data()
    {
        QTest::addColumn<QJsonObject>("block"); // keys to put in place of the written three
        QTest::addColumn<QString>("peakArea");
        QTest::addColumn<int>("cfdDelay");
        QTest::addColumn<double>("cfdRate");
        // With none of the three keys present, marked()'s CFD/9/0.25 are kept.
        QTest::newRow("absent keeps all three") << QJsonObject() << QStringLiteral("CFD") << 9 << 0.25;
        QTest::newRow("present") << QJsonObject { { paramsKeys::peakArea, QStringLiteral("Baseline") },
                                                  { paramsKeys::delayForCfd, QStringLiteral("4") },
                                                  { paramsKeys::rateForCfd, 0.3 } }
                                 << QStringLiteral("Baseline") << 4 << 0.3;
        // The method text is stored verbatim even though it is not the written "CFD"; with the
        // block present but no rate key, the rate reads as 0.0 rather than keeping 0.25.
        QTest::newRow("unknown method stored as is")
            << QJsonObject { { paramsKeys::peakArea, QStringLiteral("cfd") },
                             { paramsKeys::delayForCfd, QStringLiteral("4") } }
            << QStringLiteral("cfd") << 4 << 0.0;
        // A method that is not a text reads as an empty string.
        QTest::newRow("method not a text") << QJsonObject { { paramsKeys::peakArea, 3 },
                                                            { paramsKeys::delayForCfd, QStringLiteral("5") },
                                                            { paramsKeys::rateForCfd, 0.5 } }
                                           << QString() << 5 << 0.5;
    }
    void peakAreaBlock()
    {
        QFETCH(QJsonObject, block);
        QFETCH(QString, peakArea);
        QFETCH(int, cfdDelay);
        QFETCH(double, cfdRate);
        QJsonObject o = validObject();
        o.remove(paramsKeys::peakArea);
        o.remove(paramsKeys::delayForCfd);
        o.remove(paramsKeys::rateForCfd);
        for (auto it = block.begin(); it != block.end(); ++it)
            o.insert(it.key(), it.value());
        PeakBinParams p = marked();
        QVERIFY(p.fromJson(o, false));
        QCOMPARE(p.peakArea, peakArea);
        QCOMPARE(p.cfdDelay, cfdDelay);
        QCOMPARE(p.cfdRate, cfdRate);
    }

    // New arrays paired with a time max of 995, one above the limit, check that a refused strict
    // read applies none of the arrays.
    void strictFailureKeepsArrays()
    {
        QJsonObject o = validObject();
        o.insert(paramsKeys::peakThreshold, QJsonArray { 1, 1, 1, 1, 1, 1, 1, 1 });
        o.insert(paramsKeys::peakEdgeFall,
                 QJsonArray { false, false, false, false, false, false, false, false });
        o.insert(paramsKeys::maxTime, QStringLiteral("995"));
        PeakBinParams p = marked();
        QVERIFY(!p.fromJson(o, false));
        for (int i = 0; i < channelCount; ++i) {
            QCOMPARE(p.threshold[i], marked().threshold[i]);
            QCOMPARE(p.edgeFall[i], true);
        }
    }

    void equality()
    {
        PeakBinParams a = marked();
        // Copy construction must compare equal.
        PeakBinParams b(a);
        QVERIFY(a == b);
        b.peakArea = QStringLiteral("cfd");
        QVERIFY(a != b);

        // Copies own their arrays.
        PeakBinParams c;
        // After assignment, writes to the copy's arrays must not reach the source.
        c = a;
        c.threshold[3] = 1.0;
        c.edgeFall[4] = false;
        QCOMPARE(a.threshold[3], -0.004);
        QCOMPARE(a.edgeFall[4], true);
        QVERIFY(a != c);

        PeakBinParams n;
        // A NaN threshold makes a record unequal to its own copy, since NaN compares unequal to
        // itself.
        n.threshold[0] = std::nan("");
        PeakBinParams m(n);
        QVERIFY(!(n == m));

        PeakBinParams d = a;
        // A difference of 1e-10 in the rate must count: operator== does not compare fuzzily.
        d.cfdRate = 0.2500000001;
        QVERIFY(a != d);
    }

    void calibrationFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("path");
        // Only the path is required; a missing or non-text path reads as an empty string and the
        // read still succeeds.
        QTest::newRow("path only") << QByteArray("{\"Calibration File\":\"/c/a.clb2\"}") << true
                                   << QStringLiteral("/c/a.clb2");
        QTest::newRow("missing path") << QByteArray("{}") << true << QString();
        QTest::newRow("path not a text") << QByteArray("{\"Calibration File\":5}") << true << QString();
        // An enable flag that is false, or is not a JSON boolean, refuses the read and keeps the
        // earlier path.
        QTest::newRow("enabled false")
            << QByteArray("{\"Calibration File\":\"/n\",\"Enable Calibration\":false}") << false
            << QStringLiteral("/old.clb2");
        QTest::newRow("enabled not a boolean")
            << QByteArray("{\"Calibration File\":\"/n\",\"Enable Calibration\":\"true\"}") << false
            << QStringLiteral("/old.clb2");
        // The newer "Enable Calibration" key wins over the older "Calibration Enabled"; the older
        // key alone decides when the newer is absent.
        QTest::newRow("enabled true wins over older false") << QByteArray(
            "{\"Calibration Enabled\":false,\"Calibration File\":\"/n\",\"Enable Calibration\":true}")
                                                            << true << QStringLiteral("/n");
        QTest::newRow("older false") << QByteArray(
            "{\"Calibration Enabled\":false,\"Calibration File\":\"/n\"}")
                                     << false << QStringLiteral("/old.clb2");
        QTest::newRow("older true") << QByteArray(
            "{\"Calibration Enabled\":true,\"Calibration File\":\"/n\"}")
                                    << true << QStringLiteral("/n");
    }
    void calibrationFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(QString, path);
        CalibrationParams c;
        // A preset path so a refused read can be seen to leave it unchanged.
        c.calibrationFile = QStringLiteral("/old.clb2");
        QCOMPARE(c.fromJson(parse(json)), ok);
        QCOMPARE(c.calibrationFile, path);
    }

    void calibrationToJson()
    {
        CalibrationParams c;
        // A non-ASCII character checks that the compact output encodes the path as UTF-8.
        c.calibrationFile = QStringLiteral("/data/ü.clb2");
        // The existing enable flag must survive toJson unchanged alongside the written path.
        QJsonObject o { { paramsKeys::enableCalibration, false } };
        c.toJson(o);
        QCOMPARE(QJsonDocument(o).toJson(QJsonDocument::Compact),
                 QByteArray("{\"Calibration File\":\"/data/\xc3\xbc.clb2\",\"Enable Calibration\":false}"));
        CalibrationParams d = c;
        QVERIFY(d == c);
        // Path comparison is case-sensitive: only the letter case differs here.
        d.calibrationFile = QStringLiteral("/DATA/ü.clb2");
        QVERIFY(d != c);
    }
};

VZ_TEST_MAIN(TestPeakBinParams)
#include "tst_peakbinparams.moc"
