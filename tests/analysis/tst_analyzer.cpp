/*
 * Qt Test cases that drive the analyser with synthetic event records and check what it
 * accumulates. A test either takes an analyser from the fixture, built with sampling interval dt,
 * or builds one itself: sampling interval, then parameters, then prepare. prepare's first flag
 * rebuilds the histograms and counters, and its second rebuilds the waveform graphs. Records go in
 * through analyzeEvent or analyzeEvents. Results are read back from histograms1D and histograms2D,
 * indexed by axis or kind and then channel, from the peak and event counters, and from the last
 * record, kept in lastRaw under lastRawMutex. The filter, CSV line, decoder and waveform readers
 * are called on raw records directly.
 */
#include "analyzer.h"
#include "analyzerfixture.h"
#include "calibrationtable.h"
#include "eventrecordbuilder.h"
#include "histogram1d.h"
#include "histogram2d.h"
#include "paramskeys.h"
#include "tempworkspace.h"
#include "testmain.h"

#include <QRandomGenerator>
#include <QThread>

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

// Filling, counters, event filter, CSV lines and the pulse view of the
// analyser, on built event records.
class TestAnalyzer : public QObject
{
    Q_OBJECT

    static constexpr double dt = 1e-9;
    static constexpr double nan = std::numeric_limits<double>::quiet_NaN();

    // The fixture's parameter set; cases that need other settings change a copy of it and leave
    // the shared one alone.
    static PeakBinParams testParams() { return analyzerTestParams(); }
    // Every caller checks the returned pointer with QVERIFY before use, so a failed set-up ends
    // the case there.
    static std::unique_ptr<Analyzer> makeAnalyzer(const PeakBinParams &p = testParams())
    {
        return makeTestAnalyzer(p, dt);
    }
    // Indexed by axis first, then channel. The loops below use 0 to 2 as axis values, and the same
    // numbers also select the three 2-D kinds.
    static const Histogram1D *h1(Analyzer &a, int axis, int ch) { return a.histograms1D[axis][ch]; }
    static const Histogram2D *h2(Analyzer &a, int kind, int ch) { return a.histograms2D[kind][ch]; }
    // sum() leaves out underflow and overflow. The "under" and "over" rows expect a zero sum
    // together with a one in those fields.
    static double total1D(const Histogram1D *h) { return h->sum(); }
    // Adds every cell. No 2-D underflow or overflow is read, so an event shows up here only when
    // both of its coordinates landed in bins.
    static double total2D(const Histogram2D *h)
    {
        double s = 0;
        for (int i = 0; i < h->xCount(); ++i)
            for (int j = 0; j < h->yCount(); ++j)
                s += h->value(i, j);
        return s;
    }

private slots:
    // One record, two pulses: channel 0 is the reference, and channel 2 shows how a later start
    // moves only the time coordinate.
    void fillsBinsOfOneEvent()
    {
        auto a = makeAnalyzer();
        QVERIFY(a);
        // 10 samples of 510 counts: 0.03162 V (bin 131) and 6.324 pC (bin
        // 106); channel 2 begins 20 samples later (time bin 2).
        a->analyzeEvent(
            EventRecordBuilder(0).addSquarePulse(0, 100, 109, 510).addSquarePulse(2, 120, 129, 510));
        QCOMPARE(a->analyzedEventCount(), qint64(1));
        for (int ch : { 0, 2 }) {
            QCOMPARE(h1(*a, AxisType::Charge, ch)->value(106), 1.0);
            QCOMPARE(h1(*a, AxisType::Voltage, ch)->value(131), 1.0);
            // The reference channel's own time is 0, so it falls in bin 0.
            const int t = ch == 0 ? 0 : 2;
            QCOMPARE(h1(*a, AxisType::Time, ch)->value(t), 1.0);
            // Each 2-D cell sits at the pair of 1-D bins: QV at (charge, voltage), VT at (voltage,
            // time) and TQ at (time, charge).
            QCOMPARE(h2(*a, Hist2DType::QV, ch)->value(106, 131), 1.0);
            QCOMPARE(h2(*a, Hist2DType::VT, ch)->value(131, t), 1.0);
            QCOMPARE(h2(*a, Hist2DType::TQ, ch)->value(t, 106), 1.0);
            // The same index covers the three 1-D axes and the three 2-D kinds, so all six
            // histograms are checked to hold exactly one entry.
            for (int axis = 0; axis < 3; ++axis) {
                QCOMPARE(total1D(h1(*a, axis, ch)), 1.0);
                QCOMPARE(h1(*a, axis, ch)->underflow, 0.0);
                QCOMPARE(h1(*a, axis, ch)->overflow, 0.0);
                QCOMPARE(total2D(h2(*a, axis, ch)), 1.0);
            }
        }
        // Channels without a pulse stay empty, including their underflow and overflow.
        for (int ch : { 1, 3, 4, 5, 6, 7 }) {
            for (int axis = 0; axis < 3; ++axis) {
                QCOMPARE(total1D(h1(*a, axis, ch)), 0.0);
                QCOMPARE(h1(*a, axis, ch)->underflow + h1(*a, axis, ch)->overflow, 0.0);
                QCOMPARE(total2D(h2(*a, axis, ch)), 0.0);
            }
        }
    }

    // Per quantity of channel 1: "bin", "under", "over" or "none"; the 2-D
    // cells follow only where both 1-D bins exist.
    void fillsOutOfRange_data()
    {
        // The raw column holds the record bytes; fall selects falling-edge detection with a
        // negative threshold for channel 1.
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("fall");
        QTest::addColumn<QString>("charge");
        QTest::addColumn<QString>("voltage");
        QTest::addColumn<QString>("time");
        // Channel 0 is the reference in every row except the last, so channel 1 has a time origin;
        // each row copies it and adds its own channel-1 pulse.
        const EventRecordBuilder ref = EventRecordBuilder(0).addSquarePulse(0, 100, 101, 510);
        QTest::newRow("in range") << EventRecordBuilder(ref).addSquarePulse(1, 100, 109, 510).record()
                                  << false << "bin"
                                  << "bin"
                                  << "bin";
        // 2 samples of 2000 counts: 0.124 V, 4.96 pC.
        QTest::newRow("voltage over")
            << EventRecordBuilder(ref).addSquarePulse(1, 100, 101, 2000).record() << false << "bin"
            << "over"
            << "bin";
        // 50 samples of -2000 counts: -124 pC, -0.124 V.
        QTest::newRow("charge and voltage under")
            << EventRecordBuilder(ref).addSquarePulse(1, 100, 149, -2000).record() << true << "under"
            << "under"
            << "bin";
        // 60 samples of 1600 counts: 119 pC, 99.2 mV.
        QTest::newRow("charge over") << EventRecordBuilder(ref).addSquarePulse(1, 100, 159, 1600).record()
                                     << false << "over"
                                     << "bin"
                                     << "bin";
        // The pulse starts 150 samples after the reference. That is past the time range, while its
        // charge and voltage stay in range.
        QTest::newRow("time over") << EventRecordBuilder(ref).addSquarePulse(1, 250, 251, 510).record()
                                   << false << "bin"
                                   << "bin"
                                   << "over";
        // The reference alone: channel 1 gets nothing, not even underflow or overflow.
        QTest::newRow("no pulse") << ref.record() << false << "none"
                                  << "none"
                                  << "none";
        // Channel 1 has a pulse but there is no reference pulse. The data expects no entry on any
        // axis, so charge and voltage are not filled without a time either.
        QTest::newRow("no reference pulse")
            << EventRecordBuilder(0).addSquarePulse(1, 100, 109, 510).record() << false << "none"
            << "none"
            << "none";
    }
    void fillsOutOfRange()
    {
        QFETCH(QByteArray, raw);
        QFETCH(bool, fall);
        QFETCH(QString, charge);
        QFETCH(QString, voltage);
        QFETCH(QString, time);
        PeakBinParams p = testParams();
        // A negative pulse is found only with a falling edge and a negative threshold. Without
        // both, the "under" row would have no pulse to put in underflow.
        p.edgeFall[1] = fall;
        p.threshold[1] = fall ? -0.01 : 0.01;
        auto a = makeAnalyzer(p);
        QVERIFY(a);
        a->analyzeEvent(raw);
        QCOMPARE(a->analyzedEventCount(), qint64(1));
        // Ordered by axis value (time, voltage, charge), so the loop index picks the matching
        // expectation.
        const QString expected[3] = { time, voltage, charge }; // by AxisType
        for (int axis = 0; axis < 3; ++axis) {
            const Histogram1D *h = h1(*a, axis, 1);
            QCOMPARE(total1D(h), expected[axis] == "bin" ? 1.0 : 0.0);
            QCOMPARE(h->underflow, expected[axis] == "under" ? 1.0 : 0.0);
            QCOMPARE(h->overflow, expected[axis] == "over" ? 1.0 : 0.0);
        }
        // A 2-D histogram gets an entry only when both of its 1-D quantities are in a bin. One
        // under or over coordinate drops the cell.
        const bool q = charge == "bin", v = voltage == "bin", t = time == "bin";
        QCOMPARE(total2D(h2(*a, Hist2DType::QV, 1)), q && v ? 1.0 : 0.0);
        QCOMPARE(total2D(h2(*a, Hist2DType::VT, 1)), v && t ? 1.0 : 0.0);
        QCOMPARE(total2D(h2(*a, Hist2DType::TQ, 1)), t && q ? 1.0 : 0.0);
    }

    // A time of k sampling intervals lands in the bin integer arithmetic
    // gives, also where the floating-point quotient falls just short.
    void timeBinsAreExact_data()
    {
        // Each rate is paired with the delays k and with widths 1 and 7. For example k = 993 at
        // width 7 expects bin 993 / 7 = 141.
        QTest::addColumn<int>("rateIndex");
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("width");
        for (int rate = 0; rate < 4; ++rate) {
            for (int k : { 0, 1, 31, 62, 124, 248, 300, 497, 993 }) {
                QTest::addRow("rate %d, %d samples, width 1", rate, k) << rate << k << 1;
                QTest::addRow("rate %d, %d samples, width 7", rate, k) << rate << k << 7;
            }
        }
    }
    void timeBinsAreExact()
    {
        QFETCH(int, rateIndex);
        QFETCH(int, k);
        QFETCH(int, width);
        // The last rate is formed by a multiplication, so it need not equal the literal 2e-10.
        // Either way the bin must still come out as k / width.
        const double rates[] = { 1e-9, 5e-10, 3e-10, 1e-9 * 0.2 };
        PeakBinParams p = testParams();
        // The time axis here runs from 0 to 994 in steps of width, so k = 993 is the last delay
        // that stays in range.
        p.timeMin = 0;
        p.timeMax = 994;
        p.timeWidth = width;
        Analyzer a;
        a.setSamplingInterval(rates[rateIndex]);
        a.setAnalysisParams(p);
        // Builds histograms only; waveform graphs are not asked for.
        QVERIFY(a.prepare(true, false));
        // The reference begins at sample 1 and channel 3's one-sample pulse at 1 + k, so the time
        // is exactly k intervals. k = 0 checks bin 0.
        a.analyzeEvent(
            EventRecordBuilder(0).addSquarePulse(0, 1, 2, 510).addSquarePulse(3, 1 + k, 1 + k, 510));
        const Histogram1D *h = a.histograms1D[AxisType::Time][3];
        QCOMPARE(h->value(k / width), 1.0);
        QCOMPARE(h->sum(), 1.0);
        // The VT cell shows that the same time bin reaches the 2-D histogram.
        QCOMPARE(total2D(a.histograms2D[Hist2DType::VT][3]), 1.0);
    }

    // Peak counts are per channel and are read from the charge histograms. That is why editing a
    // charge bin changes them below.
    void counters()
    {
        PeakBinParams p = testParams();
        p.referenceChannel = 2;
        auto a = makeAnalyzer(p);
        QVERIFY(a);
        // Channel 2 is the reference here, so its own pulse has time 0 and is in range wherever it
        // starts.
        const QByteArray raw = EventRecordBuilder(0).addSquarePulse(2, 300, 309, 510);
        for (int i = 0; i < 3; ++i)
            a->analyzeEvent(raw);
        a->analyzeEvent(EventRecordBuilder(0)); // no pulse: counted as an event only
        QCOMPARE(a->peakCount(2), qint64(3));
        QCOMPARE(a->peakCount(0), qint64(0));
        QCOMPARE(a->totalPeakCount(), qint64(3));
        // Channel indices outside 0 to 7 give 0.
        QCOMPARE(a->peakCount(8), qint64(0));
        QCOMPARE(a->peakCount(-1), qint64(0));
        QCOMPARE(a->analyzedEventCount(), qint64(4));
        // Rounding half away from zero, per channel before the total.
        a->histograms1D[AxisType::Charge][2]->set(0, 0.5);
        // Channel 2 becomes 3 + 0.5 = 3.5, which rounds to 4, and channel 4 has 2.5, which rounds
        // to 3. The total is 4 + 3 = 7. Summing first would give 6.
        a->histograms1D[AxisType::Charge][4]->set(0, 2.5);
        QCOMPARE(a->peakCount(2), qint64(4));
        QCOMPARE(a->peakCount(4), qint64(3));
        QCOMPARE(a->totalPeakCount(), qint64(7));
        // A value past qint64's range is clamped to its maximum, and the total stays at that
        // maximum instead of wrapping.
        a->histograms1D[AxisType::Charge][4]->set(0, 1e300); // a loaded set may hold anything
        QCOMPARE(a->peakCount(4), std::numeric_limits<qint64>::max());
        QCOMPARE(a->totalPeakCount(), std::numeric_limits<qint64>::max());
        // prepare starts over.
        QVERIFY(a->prepare(true, false));
        // A histogram prepare clears the event count as well as the histograms.
        QCOMPARE(a->analyzedEventCount(), qint64(0));
        QCOMPARE(a->totalPeakCount(), qint64(0));
    }

    // After a failed prepare, the readers and analyzeEvent must run without touching histograms
    // that were dropped.
    void failedPrepareLeavesReadersSafe()
    {
        PeakBinParams p = testParams();
        // A zero charge width makes prepare fail. The first prepare uses the good parameters, so
        // there is something to drop.
        p.chargeWidth = 0.0; // no bin count can be made
        Analyzer a;
        a.setSamplingInterval(dt);
        a.setAnalysisParams(testParams());
        QVERIFY(a.prepare(true, true));
        a.setAnalysisParams(p);
        // The failed prepare leaves the histogram lists empty, not half built, while the waveform
        // graphs from the first prepare remain.
        QVERIFY(!a.prepare(true, false));
        QVERIFY(a.histograms1D.isEmpty());
        QVERIFY(a.histograms2D.isEmpty());
        QCOMPARE(a.waveformGraphs.size(), 8); // untouched by a histogram-only prepare
        a.analyzeEvent(EventRecordBuilder(0).addSquarePulse(0, 100, 109, 510));
        // Events are still counted without histograms, but no peaks are, because peak counts come
        // from the charge histograms.
        QCOMPARE(a.analyzedEventCount(), qint64(1));
        QCOMPARE(a.peakCount(0), qint64(0));
        QCOMPARE(a.totalPeakCount(), qint64(0));
        // Must return normally with histograms absent.
        a.updateWaveformGraphs();
    }

    // Each flag of prepare resets only its own part: waveform graphs are rebuilt while counts
    // stay, and then the reverse.
    void prepareKeepsWhatItIsNotAskedFor()
    {
        auto a = makeAnalyzer();
        QVERIFY(a);
        a->analyzeEvent(EventRecordBuilder(0).addSquarePulse(0, 100, 109, 510));
        a->updateWaveformGraphs();
        // Sample 100 appears at graph bin 99; the graphs start at sample 1.
        QCOMPARE(a->waveformGraphs[0]->value(99), EventRecordBuilder::voltsForCounts(510));
        QVERIFY(a->prepare(false, true));
        QCOMPARE(a->analyzedEventCount(), qint64(1));
        QCOMPARE(a->peakCount(0), qint64(1));
        QCOMPARE(a->waveformGraphs[0]->value(99), 0.0);
        // A rebuilt graph is flat, with 995 bins spanning 995 sampling intervals.
        QCOMPARE(a->waveformGraphs[0]->count(), 995);
        QCOMPARE(a->waveformGraphs[0]->max(), 995 * dt);
        a->updateWaveformGraphs();
        const Histogram1D *before = a->waveformGraphs[0];
        QVERIFY(a->prepare(true, false));
        // A histogram-only prepare keeps the very same graph object, not a fresh one.
        QCOMPARE(a->waveformGraphs[0], before);
        QCOMPARE(a->waveformGraphs[0]->value(99), EventRecordBuilder::voltsForCounts(510));
    }

    void fourThreadsGiveExactTotals()
    {
        auto a = makeAnalyzer();
        QVERIFY(a);
        constexpr int perThread = 1500;
        // Four kinds: a reference pulse plus channel 5 thirty samples later (time bin 3); channel
        // 5 over the voltage range at time 0; another reference-only pulse; and an empty record.
        const QByteArray events[4] = {
            EventRecordBuilder(0).addSquarePulse(0, 100, 109, 510).addSquarePulse(5, 130, 139, 510),
            EventRecordBuilder(0).addSquarePulse(0, 100, 101, 510).addSquarePulse(5, 100, 101, 2000),
            EventRecordBuilder(7).addSquarePulse(0, 10, 19, 510),
            EventRecordBuilder(0),
        };
        QList<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
            // Thread t handles event (t + i) % 4, so each thread sends each kind 1500 / 4 = 375
            // times, and the four threads together send each kind 1500 times.
            threads << QThread::create([&a, &events, t] {
                for (int i = 0; i < perThread; ++i)
                    a->analyzeEvent(events[(t + i) % 4]);
            });
        }
        for (QThread *t : threads)
            t->start();
        for (QThread *t : threads) {
            // Waits at most 60 s per thread, so a hang fails the case instead of blocking.
            QVERIFY(t->wait(60000));
            delete t;
        }
        // Any update lost between threads would break these exact totals.
        const double n = perThread; // each event kind perThread times in all
        QCOMPARE(a->analyzedEventCount(), qint64(4 * perThread));
        // Kinds 0, 1 and 2 each have a channel-0 pulse, hence 3n.
        QCOMPARE(a->peakCount(0), qint64(3 * perThread));
        QCOMPARE(a->peakCount(5), qint64(2 * perThread));
        // Only the two 10-sample pulses of 510 counts land in charge bin 106; kind 1's 2-sample
        // pulse has a smaller charge.
        QCOMPARE(h1(*a, AxisType::Charge, 0)->value(106), 2 * n);
        QCOMPARE(h1(*a, AxisType::Voltage, 5)->overflow, n);
        QCOMPARE(h1(*a, AxisType::Time, 5)->value(3), n);
        QCOMPARE(h1(*a, AxisType::Time, 5)->value(0), n);
        QCOMPARE(total2D(h2(*a, Hist2DType::QV, 0)), 3 * n);
        // Kind 1's voltage overflow keeps it out of QV, while TQ takes both channel-5 kinds.
        QCOMPARE(total2D(h2(*a, Hist2DType::QV, 5)), n);
        QCOMPARE(total2D(h2(*a, Hist2DType::TQ, 5)), 2 * n);
    }

    void streamBlockTailIsIgnored()
    {
        auto a = makeAnalyzer();
        QVERIFY(a);
        // The event stream hands over whole 32772-byte blocks.
        const QByteArray block
            = EventRecordBuilder(0).addSquarePulse(0, 100, 109, 510).record() + QByteArray(16384, char(0x7F));
        // One 16388-byte record plus 16384 filler bytes gives the block size.
        QCOMPARE(block.size(), 32772);
        a->analyzeEvent(block);
        QCOMPARE(h1(*a, AxisType::Charge, 0)->value(106), 1.0);
        // Only the first record of a block is used: the CSV line matches that of the record alone.
        QCOMPARE(a->csvLine(block, false), a->csvLine(block.left(16388), false));
        QVERIFY(a->passesFilter(block));
    }

    void keepsTheLastRecordShared()
    {
        Analyzer a;
        // The record built with no pulse still becomes lastRaw.
        const QByteArray raw = EventRecordBuilder(0);
        a.analyzeEvent(raw);
        QMutexLocker lock(&a.lastRawMutex);
        // Equal data pointers show lastRaw shares the caller's bytes, with no deep copy.
        QCOMPARE(a.lastRaw.constData(), raw.constData());
        // The two mutex names refer to one object, so locking either guards lastRaw.
        QCOMPARE(&a.lastRawMutex, &a.rawMutex);
    }

    void recordsInChunksFillAsOneByOne()
    {
        // More records than one group holds, as a replay reads them.
        const int count = Analyzer::maxBatchEvents + 9;
        QByteArray records;
        auto single = makeAnalyzer();
        QVERIFY(single);
        for (int i = 0; i < count; ++i) {
            // The pulse lengths, heights and start points vary with i, so the records spread over
            // many bins and the two paths are compared on more than one value.
            const QByteArray e = EventRecordBuilder(i % 5)
                                     .addSquarePulse(0, 100, 101 + i % 9, 510 + 40 * (i % 7))
                                     .addSquarePulse(5, 110 + i % 13, 120 + i % 13, 300 + 90 * (i % 11));
            single->analyzeEvent(e);
            records += e;
        }
        auto chunked = makeAnalyzer();
        QVERIFY(chunked);
        // The records lie back to back in one buffer, 16388 bytes each.
        chunked->analyzeEvents(records.constData(), count);
        QCOMPARE(chunked->analyzedEventCount(), qint64(count));
        for (int axis : { AxisType::Time, AxisType::Voltage, AxisType::Charge }) {
            for (int ch : { 0, 5 }) {
                const Histogram1D *x = h1(*chunked, axis, ch);
                const Histogram1D *y = h1(*single, axis, ch);
                for (int i = 0; i < x->count(); ++i)
                    QCOMPARE(x->value(i), y->value(i));
                QCOMPARE(x->underflow, y->underflow);
                QCOMPARE(x->overflow, y->overflow);
            }
        }
        for (int kind : { Hist2DType::QV, Hist2DType::VT, Hist2DType::TQ })
            QCOMPARE(total2D(h2(*chunked, kind, 5)), total2D(h2(*single, kind, 5)));
        // The last record is kept as a copy of its own: the reader's buffer
        // is reused for the next chunk.
        const QByteArray last = records.right(16388);
        // The buffer is overwritten after the call. An equal lastRaw shows the analyser holds its
        // own copy.
        records.fill('\0');
        QMutexLocker lock(&chunked->lastRawMutex);
        QCOMPARE(chunked->lastRaw, last);
    }

    void waveformGraphsFollowTheLastRecord()
    {
        auto a = makeAnalyzer();
        QVERIFY(a);
        // With no record yet, the graphs are all zero.
        a->updateWaveformGraphs(); // no record yet: flat
        QCOMPARE(a->waveformGraphs[3]->sum(), 0.0);
        // Samples 1 and 995 are the first and last samples, and they map to bins 0 and 994.
        a->analyzeEvent(EventRecordBuilder(0).addSquarePulse(3, 1, 1, 20).addSquarePulse(3, 995, 995, -3));
        a->updateWaveformGraphs();
        QCOMPARE(a->waveformGraphs[3]->value(0), EventRecordBuilder::voltsForCounts(20));
        QCOMPARE(a->waveformGraphs[3]->value(994), EventRecordBuilder::voltsForCounts(-3));
        QCOMPARE(a->waveformGraphs[3]->value(500), 0.0);
        {
            QMutexLocker lock(&a->lastRawMutex);
            // Bytes shorter than a record are treated as no record, so the graphs go flat again.
            a->lastRaw = QByteArray(100, 'x'); // short: no record
        }
        a->updateWaveformGraphs();
        QCOMPARE(a->waveformGraphs[3]->value(0), 0.0);
    }

    void peakAreaFollowsParameters_data()
    {
        // The area string is compared exactly. An unrecognised name such as lower-case "cfd" sums
        // the same 10 samples as Leading Edge.
        QTest::addColumn<QString>("area");
        QTest::addColumn<int>("samples"); // in the charge of channel 0
        QTest::newRow("CFD") << paramsKeys::cfd << 5;
        QTest::newRow("cfd in lower case is not CFD") << QStringLiteral("cfd") << 10;
        QTest::newRow("Leading Edge") << paramsKeys::leadingEdge << 10;
        QTest::newRow("Baseline") << paramsKeys::baseline << 11;
    }
    void peakAreaFollowsParameters()
    {
        QFETCH(QString, area);
        QFETCH(int, samples);
        PeakBinParams p = testParams();
        p.peakArea = area;
        p.cfdDelay = 1;
        p.cfdRate = 0.5;
        Analyzer a;
        a.setSamplingInterval(dt);
        a.setAnalysisParams(p);
        // The pulse rises to 1000 counts at its fourth sample and falls back to 5 at its eleventh,
        // so each area mode ends at a different sample.
        const QList<int> counts = { 200, 400, 800, 1000, 800, 600, 500, 400, 300, 200, 5 };
        EventRecordBuilder b(0);
        for (int i = 0; i < counts.size(); ++i)
            b.setSample(0, 100 + i, counts[i]);
        QList<double> q(8), v(8), t(8);
        a.analyze(b, q, v, t);
        double sum = 0;
        for (int i = 0; i < samples; ++i)
            sum += EventRecordBuilder::voltsForCounts(counts[i]);
        // Charge is the volts of the summed samples divided by 50, times dt. The same formula
        // gives q in filter_data.
        QCOMPARE(q[0], sum / 50.0 * dt);
        QCOMPARE(v[0], EventRecordBuilder::voltsForCounts(1000));
        // Channel 0 is the reference, so its time is 0. Channel 1 has no pulse, so its charge is
        // NaN.
        QCOMPARE(t[0], 0.0);
        QVERIFY(std::isnan(q[1]));
    }

    // Constant-fraction timing on channels whose pulse reaches back past the
    // reference's begin: every pulse counted has a range, so its voltage is
    // a sample's (a range left empty would give -infinity, an underflow).
    void cfdPulsesFillRealVoltages_data()
    {
        QTest::addColumn<QList<QByteArray>>("records");
        // Channel 6 has a 2000-count pulse running straight into a 1000-count one, and both start
        // before the reference on channel 3.
        QTest::newRow("pile-up") << QList<QByteArray> { EventRecordBuilder(0)
                                                            .addSquarePulse(3, 100, 105, 1000)
                                                            .addSquarePulse(6, 80, 90, 2000)
                                                            .addSquarePulse(6, 91, 105, 1000) };
        // A fixed seed keeps the noisy records the same on every run.
        QRandomGenerator rng(24);
        QList<QByteArray> noisy;
        for (int n = 0; n < 100; ++n)
            noisy << noisyPulseRecord(rng);
        QTest::newRow("noisy") << noisy;
    }
    void cfdPulsesFillRealVoltages()
    {
        QFETCH(QList<QByteArray>, records);
        PeakBinParams p = testParams();
        p.peakArea = paramsKeys::cfd;
        p.cfdDelay = 3;
        p.cfdRate = 0.5;
        p.referenceChannel = 3;
        for (int ch = 0; ch < 8; ++ch)
            p.threshold[ch] = 0.002;
        auto a = makeAnalyzer(p);
        QVERIFY(a);
        for (const QByteArray &raw : std::as_const(records))
            a->analyzeEvent(raw);
        qint64 pulses = 0;
        for (int ch = 0; ch < 8; ++ch) {
            const Histogram1D *v = h1(*a, AxisType::Voltage, ch);
            QCOMPARE(v->underflow, 0.0);
            // Every counted pulse is either in a voltage bin or in overflow, never in underflow.
            QCOMPARE(qint64(v->sum() + v->overflow), a->peakCount(ch));
            pulses += a->peakCount(ch);
        }
        // More pulses than records shows that the check above was not passed by counting nothing.
        QVERIFY(pulses > qint64(records.size()));
        if (records.size() == 1) {
            int bin = -1;
            // The second part of the pile-up must fill the bin of its own 1000-count height.
            QVERIFY(h1(*a, AxisType::Voltage, 6)->indexOf(EventRecordBuilder::voltsForCounts(1000), &bin));
            QCOMPARE(h1(*a, AxisType::Voltage, 6)->value(bin), 1.0);
        }
    }

    void calibrationIsLoadedAndDropped()
    {
        TempWorkspace ws;
        CalibrationTable table;
        table.allocate();
        // An offset of 7 on channel 6, cell 5, with every other cell left at 0.
        table.setCellOffset(6, 5, 7.0);
        const QString path = ws.filePath("cal.clb2");
        QVERIFY(table.save(path));

        Analyzer a;
        // Without a file name, loading fails.
        QVERIFY(!a.loadCalibration()); // no file named
        a.setCalibrationParams(path);
        QVERIFY(a.loadCalibration());
        qint16 out[1024];
        const QByteArray raw = EventRecordBuilder(0).setStopCell(6, 1000);
        a.decodeChannel(raw, 6, out);
        // With the stop cell at 1000, output sample 30 is the one that meets the offset, and it
        // reads -7 on a flat record.
        QCOMPARE(int(out[30]), -7);
        CalibrationParams missing;
        missing.calibrationFile = ws.filePath("missing.clb2");
        a.setCalibrationParams(missing);
        // A missing file fails to load, and the decode below shows the earlier table is no longer
        // applied.
        QVERIFY(!a.loadCalibration());
        a.decodeChannel(raw, 6, out);
        QCOMPARE(int(out[30]), 0);
    }

    void analyzeToleratesShortLists()
    {
        Analyzer a;
        a.setAnalysisParams(testParams());
        // q is empty and v is short. Both come back with 8 entries, and with no pulse every value
        // is NaN.
        QList<double> q, v(3), t(8);
        a.analyze(EventRecordBuilder(0), q, v, t);
        QCOMPARE(q.size(), 8);
        QCOMPARE(v.size(), 8);
        QVERIFY(std::isnan(t[7]));
    }

    // Channel 0 carries the pulse: 10 samples of 510 counts (6.324 pC,
    // 31.62 mV); channel 4 begins 30 samples later (3e-8 s); channel 1 has
    // no pulse.
    void filter_data()
    {
        // An empty quantity leaves the analyser's filter untouched, so that row checks the
        // default.
        QTest::addColumn<QString>("quantity"); // "charge", "voltage", "time", "" (none set)
        QTest::addColumn<int>("ch");
        QTest::addColumn<bool>("useMin");
        QTest::addColumn<double>("min");
        QTest::addColumn<bool>("useMax");
        QTest::addColumn<double>("max");
        QTest::addColumn<bool>("passes");
        double sum = 0.0;
        for (int i = 0; i < 10; ++i)
            sum += EventRecordBuilder::voltsForCounts(510);
        const double q = sum / 50.0 * dt;
        const double v = EventRecordBuilder::voltsForCounts(510);
        QTest::newRow("no filter set") << "" << 0 << false << 0.0 << false << 0.0 << true;
        QTest::newRow("all disabled, channel without pulse")
            << "charge" << 1 << false << 0.0 << false << 0.0 << true;
        // An enabled bound on a channel with no pulse rejects the event, whatever the limit is.
        QTest::newRow("lower bound on a channel without pulse")
            << "charge" << 1 << true << -1.0 << false << 0.0 << false;
        QTest::newRow("upper bound on a channel without pulse")
            << "voltage" << 1 << false << 0.0 << true << 1.0 << false;
        QTest::newRow("charge inside") << "charge" << 0 << true << 6e-12 << true << 7e-12 << true;
        // Bounds are inclusive: a minimum and a maximum equal to the value both pass.
        QTest::newRow("charge at both bounds") << "charge" << 0 << true << q << true << q << true;
        QTest::newRow("charge below") << "charge" << 0 << true << 7e-12 << false << 0.0 << false;
        QTest::newRow("charge above") << "charge" << 0 << false << 0.0 << true << 6e-12 << false;
        QTest::newRow("voltage at bound") << "voltage" << 0 << true << v << false << 0.0 << true;
        QTest::newRow("voltage above") << "voltage" << 0 << false << 0.0 << true << 0.03 << false;
        QTest::newRow("time inside") << "time" << 4 << true << 2.9e-8 << true << 3.1e-8 << true;
        // Channel 4 starts 30 samples after the reference, which makes 3e-8 s.
        QTest::newRow("time exact") << "time" << 4 << true << 30 * dt << true << 30 * dt << true;
        QTest::newRow("time late") << "time" << 4 << false << 0.0 << true << 2e-8 << false;
        QTest::newRow("reference time 0") << "time" << 0 << true << 0.0 << true << 0.0 << true;
    }
    void filter()
    {
        QFETCH(QString, quantity);
        QFETCH(int, ch);
        QFETCH(bool, useMin);
        QFETCH(double, min);
        QFETCH(bool, useMax);
        QFETCH(double, max);
        QFETCH(bool, passes);
        Analyzer a;
        a.setSamplingInterval(dt);
        a.setAnalysisParams(testParams());
        QList<bool> off(8, false), minOn(8, false), maxOn(8, false);
        QList<double> zeros(8, 0.0), mins(8, 0.0), maxs(8, 0.0);
        minOn[ch] = useMin;
        maxOn[ch] = useMax;
        mins[ch] = min;
        maxs[ch] = max;
        // Disabling all three quantities first means only the row's quantity can decide.
        if (!quantity.isEmpty()) {
            a.setChargeFilter(off, zeros, off, zeros);
            a.setVoltageFilter(off, zeros, off, zeros);
            a.setTimeFilter(off, zeros, off, zeros);
        }
        if (quantity == "charge")
            a.setChargeFilter(minOn, mins, maxOn, maxs);
        else if (quantity == "voltage")
            a.setVoltageFilter(minOn, mins, maxOn, maxs);
        else if (quantity == "time")
            a.setTimeFilter(minOn, mins, maxOn, maxs);
        const QByteArray raw
            = EventRecordBuilder(0).addSquarePulse(0, 100, 109, 510).addSquarePulse(4, 130, 139, 510);
        QCOMPARE(a.passesFilter(raw), passes);
    }

    void filterWithShortListsAndRecords()
    {
        Analyzer a;
        a.setSamplingInterval(dt);
        a.setAnalysisParams(testParams());
        // Enabled flags without limits, or lists shorter than 8: those bounds
        // are off.
        a.setChargeFilter(QList<bool>(8, true), {}, { true }, {});
        a.setVoltageFilter({ true, true }, { 0.0 }, {}, {});
        QVERIFY(a.passesFilter(EventRecordBuilder(0).addSquarePulse(0, 100, 109, 510)));
        QVERIFY(!a.passesFilter(EventRecordBuilder(0).addSquarePulse(0, 100, 109, -510)));
        a.setVoltageFilter({}, {}, {}, {});
        QVERIFY(a.passesFilter(EventRecordBuilder(0)));
        // One byte short of a 16388-byte record fails the filter.
        QVERIFY(!a.passesFilter(QByteArray(16387, '\0')));
    }

    void csvLineOfAFlatRecord_data()
    {
        QTest::addColumn<bool>("voltage");
        QTest::newRow("ADC") << false;
        QTest::newRow("mV") << true;
    }
    void csvLineOfAFlatRecord()
    {
        QFETCH(bool, voltage);
        Analyzer a;
        const QString line = a.csvLine(EventRecordBuilder(4321), voltage);
        QString expected;
        // 8 channels of 1024 values make 8192 fields. The last field is followed by a line feed,
        // not a comma.
        for (int i = 0; i < 8192; ++i)
            expected += QStringLiteral("0,");
        expected.chop(1);
        expected += QLatin1Char('\n');
        QCOMPARE(line, expected);
        // Input shorter than a record gives an empty string.
        QCOMPARE(a.csvLine(QByteArray(100, '\0'), voltage), QString());
    }

    void csvLineValues()
    {
        Analyzer a;
        // Channel 0: baseline 0, sample 1 = 20, sample 2 = -3.
        const QByteArray raw = EventRecordBuilder(0).setSamples(0, 1, { 20, -3 });
        const QStringList adc = a.csvLine(raw, false).split(',');
        const QStringList mv = a.csvLine(raw, true).split(',');
        QCOMPARE(adc.size(), 8192);
        QCOMPARE(adc[0], QStringLiteral("0"));
        QCOMPARE(adc[1], QStringLiteral("20"));
        QCOMPARE(adc[2], QStringLiteral("-3"));
        // 20 counts give 1.24 mV and -3 counts give -0.186 mV, which is 0.062 mV per count.
        QCOMPARE(mv[1], QStringLiteral("1.24"));
        QCOMPARE(mv[2], QStringLiteral("-0.186"));
        QVERIFY(mv.last().endsWith('\n'));
    }

    // Every count the decoder can produce is written as QString::arg writes
    // the millivolts.
    void csvLineFormatsLikeArg()
    {
        Analyzer a;
        // Each record covers 8 × 995 = 7960 consecutive counts, and the last one is capped at
        // 32767.
        for (int start = -32768; start < 32768; start += 8 * 995) {
            EventRecordBuilder b(0);
            for (int ch = 0; ch < 8; ++ch) {
                for (int i = 1; i <= 995; ++i)
                    b.setSample(ch, i, std::min(start + ch * 995 + (i - 1), 32767));
                // Sample 1 is set to -32768 after the ramp, so the baseline the decoder subtracts
                // is that value.
                b.setSample(ch, 1, -32768); // the smallest single value is the baseline
            }
            const QByteArray raw = b;
            const QStringList mv = a.csvLine(raw, true).chopped(1).split(',');
            const QStringList adc = a.csvLine(raw, false).chopped(1).split(',');
            QCOMPARE(mv.size(), 8192);
            double w[1024];
            qint16 counts[1024];
            for (int ch = 0; ch < 8; ++ch) {
                a.waveform(raw, ch, w);
                a.decodeChannel(raw, ch, counts);
                for (int k = 0; k < 1024; ++k) {
                    // Each millivolt field must match arg of the same double, and each count field
                    // must match QString::number.
                    QCOMPARE(mv[ch * 1024 + k], QString("%1").arg(w[k] * 1000.0, 0, 'g', -1));
                    QCOMPARE(adc[ch * 1024 + k], QString::number(counts[k]));
                }
            }
        }
    }

    // Whole lines, byte for byte, against formatting each decoded count on
    // its own as the export always has (std::to_chars: printf's %d, or %g
    // of the millivolts), a comma after each and a line feed for the last:
    // every count a channel can decode to, then noisy records through a
    // calibration with fractional offsets.
    void csvLineIsTheValueByValueFormatting()
    {
        QList<QByteArray> records;
        // Samples 498 to 995 at 0 make 0 the baseline, so samples 1 to 497
        // decode to what they hold: 17 records hold every count there is.
        for (int next = -32768; next <= 32767;) {
            EventRecordBuilder b(0);
            for (int ch = 0; ch < 8; ++ch) {
                for (int i = 1; i <= 497; ++i)
                    b.setSample(ch, i, qint16(std::min(next++, 32767)));
            }
            records << b.record();
        }
        QRandomGenerator rng(31);
        for (int n = 0; n < 8; ++n)
            records << noisyPulseRecord(rng, 30000);

        TempWorkspace ws;
        CalibrationTable table;
        table.allocate();
        for (int ch = 0; ch < 8; ++ch) {
            for (int i = 0; i < 1024; ++i) {
                // Offsets that repeat with period 101 and 13 and are not whole numbers, so decoded
                // counts depend on both kinds of offset.
                table.setCellOffset(ch, i, (i * 37 % 101) / 8.0 - 6.3);
                table.setSampleOffset(ch, i, (i * 11 % 13) / 3.0);
            }
        }
        QVERIFY(table.save(ws.filePath("cal.clb2")));

        Analyzer a;
        // The same analyser runs first without calibration and then with it, so both decode paths
        // are compared.
        for (bool calibrated : { false, true }) {
            if (calibrated) {
                a.setCalibrationParams(ws.filePath("cal.clb2"));
                QVERIFY(a.loadCalibration());
            }
            for (const QByteArray &raw : std::as_const(records)) {
                for (bool voltage : { false, true })
                    QCOMPARE(a.csvLine(raw, voltage), valueByValueLine(a, raw, voltage));
            }
        }
    }

private:
    // Builds the expected line from decodeChannel's counts alone: shortest decimal integers, or
    // millivolts at 6 significant digits in general format.
    static QString valueByValueLine(const Analyzer &a, const QByteArray &raw, bool voltage)
    {
        QByteArray line;
        qint16 counts[1024];
        // 32 bytes is enough for any int, or any double at 6 significant digits in general format.
        char text[32];
        for (int ch = 0; ch < 8; ++ch) {
            a.decodeChannel(raw, ch, counts);
            for (int k = 0; k < 1024; ++k) {
                const std::to_chars_result end = voltage
                    ? std::to_chars(text, text + sizeof text, counts[k] * adcVoltsPerCount * 1000.0,
                                    std::chars_format::general, 6)
                    : std::to_chars(text, text + sizeof text, int(counts[k]));
                // to_chars writes no terminator, so the length comes from the returned end
                // pointer.
                line.append(text, end.ptr - text).append(',');
            }
        }
        line.chop(1);
        line.append('\n');
        return QString::fromLatin1(line);
    }
};

VZ_TEST_MAIN(TestAnalyzer)
#include "tst_analyzer.moc"
