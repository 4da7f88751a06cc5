/*
 * Checks PulseExtractor against hand-built event records. It covers how each channel's 16-bit
 * words become baseline-subtracted counts, with optional per-cell calibration. It also covers the
 * search for one pulse range per channel, with that range's charge, peak voltage and time. Records
 * come from EventRecordBuilder, used as a QByteArray. analyze fills a Result whose begin is -1 and
 * whose charge, voltage and time are NaN wherever no pulse is found. The reference channel is
 * searched from sample 0 and every other channel from the reference's begin, so a quiet reference
 * leaves every channel empty. Literal restates decoding and search step by step, and the last
 * data-driven test demands bit-identical results against it on random records.
 */
#include "eventrecordbuilder.h"
#include "pulseextractor.h"
#include "testmain.h"

#include <QRandomGenerator>

#include <cmath>
#include <limits>
#include <map>

namespace {

// The algorithm read literally, plainly written and slow: an ordered count
// for the baseline, the cell index taken modulo on every sample. The
// extractor must give exactly its numbers.
struct Literal
{
    // Sampling interval in seconds; the comparison test passes it to setSamplingInterval and
    // scales charge and time by it.
    double dt = 1e-9;
    // Per-channel threshold in volts, met at or beyond it in the channel's polarity.
    double threshold[8] = {};
    bool fall[8] = {};
    // Stored for the comparison test only; find is handed the channel and start explicitly.
    int reference = 0;
    int area = 0; // PulseExtractor::PeakArea
    // Constant-fraction delay in samples and fraction, used only when area is 2.
    int delay = 3;
    double rate = 0.5;
    // Null means uncalibrated: the words are used as read.
    const CalibrationTable *table = nullptr;

    // Channel ch's 1024 big-endian words start at byte 4 + ch * 2048, so channel 2's word 5 sits
    // at bytes 4110 and 4111; going through quint16 to qint16 sign-extends each word.
    void decode(const QByteArray &raw, int ch, double *w) const
    {
        int out[1024];
        for (int k = 0; k < 1024; ++k) {
            const int at = 4 + ch * 2048 + 2 * k;
            out[k] = qint16(quint16((uchar(raw[at]) << 8) | uchar(raw[at + 1])));
        }
        // Word 0 carries the stop cell; it is read before being cleared to 0 V.
        const int stop = out[0];
        out[0] = 0;
        // Words 996..1023 are dropped before the baseline count, so they can neither vote nor
        // appear in the waveform.
        for (int k = 996; k < 1024; ++k)
            out[k] = 0;
        if (table) {
            for (int i = 1; i <= 995; ++i) {
                // The double modulo keeps the cell in 0..1023 even for a negative stop word: stop
                // -1, sample 3 gives (-1 - 1 + 3) = 1.
                const int cell = ((stop - 1 + i) % 1024 + 1024) % 1024;
                const double v = table->apply(double(out[i]), ch, cell, i);
                // Rounds half away from zero, then keeps the low 16 bits: -200000000 leaves 15872,
                // since 200000000 is 3051 * 65536 + 49664 and 65536 - 49664 = 15872.
                const double t = v >= 0 ? v + 0.5 : v - 0.5;
                out[i] = qint16(quint16(quint32(qint32(t))));
            }
        }
        // std::map iterates in ascending value order; because only a strictly larger count
        // replaces the choice, a tie keeps the smaller value.
        std::map<int, int> counts;
        for (int i = 1; i <= 995; ++i)
            ++counts[out[i]];
        int baseline = counts.begin()->first;
        for (const auto &[value, count] : counts) {
            if (count > counts[baseline])
                baseline = value;
        }
        // The subtraction is wrapped back to 16 bits, so baseline 0 leaves -32768 and 32767 as
        // they are.
        for (int i = 1; i <= 995; ++i)
            out[i] = qint16(quint16(out[i] - baseline));
        // Each count is 6.2e-5 V; words 0 and 996..1023 stay 0 V.
        for (int k = 0; k < 1024; ++k)
            w[k] = out[k] * 6.2e-5;
    }
    // Writes -1 to both outputs when no pulse is found; start is 0 for the reference channel and
    // the reference's begin for the others.
    void find(int ch, const double *w, int start, int *begin, int *end) const
    {
        const bool f = fall[ch];
        auto atOrBeyond = [f](double v, double x) {
            return f ? v <= x : v >= x;
        };
        auto beyond = [f](double v, double x) {
            return f ? v < x : v > x;
        };
        *begin = *end = -1;
        // A negative start or one past 995 yields no pulse.
        if (start < 0 || start > 995)
            return;
        int b = -1;
        // The first sample from start that meets the threshold, equality included; a NaN threshold
        // never matches, so nothing is found.
        for (int i = start; i <= 995 && b < 0; ++i)
            if (atOrBeyond(w[i], threshold[ch]))
                b = i;
        if (b < 0)
            return;
        // The end is the last sample before one strictly back on the other side, so samples equal
        // to the threshold stay in; a pulse still high at 995 ends there.
        int e = 995;
        for (int j = b + 1; j <= 995; ++j) {
            if (f ? w[j] > threshold[ch] : w[j] < threshold[ch]) {
                e = j - 1;
                break;
            }
        }
        // Baseline and Cfd widen the range both ways while samples are strictly beyond 0 V, down
        // to sample 1 and up to 995. Example: -1, 2, 3, 50, 400, 900, 400, 60, 1, 0 at 95..104
        // with threshold 0.01 V (about 161 counts) crosses at 99..101 and widens to 96..103.
        if (area != 0) {
            for (int k = b - 1; k >= 1 && beyond(w[k], 0.0); --k)
                b = k;
            for (int k = e + 1; k <= 995 && beyond(w[k], 0.0); ++k)
                e = k;
        }
        if (area == 2) {
            // Widening before the search start is dropped before the constant-fraction scan.
            b = std::max(b, start);
            int i = b;
            double c = 0;
            for (; i <= e; ++i) {
                // Indices below delay + 1 are skipped so that the previous sample's value cp can
                // be formed; a delay of 999 skips every index and gives no pulse.
                if (i - 1 - delay < 0)
                    continue;
                c = rate * w[i] - w[i - delay];
                // The scan stops where c first turns to the opposite sign of the pulse: negative
                // for rising, positive for falling.
                if (f ? c > 0 : c < 0)
                    break;
            }
            // No sign change inside the range: both outputs stay -1.
            if (i > e)
                return;
            // Example with delay 1, rate 0.5 and 200, 400, 800, 1000, 800, 600 counts from 100: c
            // is 0 at 102 and -300 at 103, so i = 103, cp = 0 and level = 1000 - 200 * (-300) /
            // (-300) = 800.
            const double cp = rate * w[i - 1] - w[i - 1 - delay];
            const double level = w[i] - (w[i] - w[i - 1]) * c / (c - cp);
            // The range is cut before the first sample after i that falls short of level,
            // searching only below e - delay. With the example above, 600 at 105 is the first
            // under 800, so the range is 100..104.
            for (int j = i + 1; j < e - delay; ++j) {
                if (f ? w[j] > level : w[j] < level) {
                    e = j - 1;
                    break;
                }
            }
        }
        *begin = std::max(b, start);
        *end = e;
    }
};

} // namespace

// Decoding and pulse extraction on built event records.
class TestPulseExtractor : public QObject
{
    Q_OBJECT

    static QList<int> decoded(const PulseExtractor &x, const QByteArray &raw, int ch)
    {
        // Copies the 1024 decoded words into a list so rows can compare or count values.
        qint16 out[1024];
        x.decodeChannel(raw.constData(), raw.size(), ch, out);
        QList<int> values;
        for (int k = 0; k < 1024; ++k)
            values << out[k];
        return values;
    }
    // Sum of the volts of the given counts, in the given order, for the expected charge.
    static double voltsSum(std::initializer_list<int> counts)
    {
        double sum = 0.0;
        for (int c : counts)
            sum += EventRecordBuilder::voltsForCounts(c);
        return sum;
    }

private slots:
    // Every sample equals the builder's flat value, so it is the baseline and subtracts to 0; word
    // 0 is 0 whatever stop cell it holds.
    void flatRecordDecodesToZero()
    {
        PulseExtractor x;
        const QByteArray raw = EventRecordBuilder(1234).setStopCell(3, 777);
        for (int ch = 0; ch < 8; ++ch) {
            const QList<int> v = decoded(x, raw, ch);
            QCOMPARE(v.count(0), 1024);
        }
    }

    // Words 0 and 996..1023 are zero whatever they hold; the baseline is the
    // most frequent sample value, the smallest one on a tie.
    void baseline_data()
    {
        // Samples 1..firstCount hold 100 and the next secondCount hold 101; 400 and 400 tie, 401
        // and 400 do not. The remaining samples hold -7, at most 195 of them, too few to win.
        QTest::addColumn<int>("firstCount"); // samples 1.. holding 100
        QTest::addColumn<int>("secondCount"); // following samples holding 101
        QTest::addColumn<int>("expected");
        // Spikes from -30000 to 30000 stretch the span of analysed values; the chosen baseline
        // must not change with it.
        QTest::addColumn<int>("spike"); // sample 995, widening the value span
        for (int spike : { -7, 3000, 9000, 30000, -30000 }) {
            QTest::addRow("tie takes the smaller, spike %d", spike) << 400 << 400 << 100 << spike;
            QTest::addRow("more frequent wins, spike %d", spike) << 400 << 401 << 101 << spike;
            QTest::addRow("fewer loses, spike %d", spike) << 401 << 400 << 100 << spike;
        }
    }
    void baseline()
    {
        QFETCH(int, firstCount);
        QFETCH(int, secondCount);
        QFETCH(int, expected);
        QFETCH(int, spike);
        EventRecordBuilder b(-7); // the rest of the samples: a value seen less often
        for (int k = 1; k <= firstCount; ++k)
            b.setSample(2, k, 100);
        for (int k = firstCount + 1; k <= firstCount + secondCount; ++k)
            b.setSample(2, k, 101);
        // If these 28 words voted, the tie rows would pick 101 instead of 100.
        for (int k = 996; k < 1024; ++k)
            b.setSample(2, k, 101); // not analysed: must not vote
        b.setStopCell(2, 500);
        b.setSample(2, 995, spike);
        PulseExtractor x;
        const QList<int> v = decoded(x, b, 2);
        QCOMPARE(v[0], 0);
        // Every analysed sample is shifted by the baseline; sample 994 keeps the -7 filler, and
        // sample 995 carries the spike.
        QCOMPARE(v[1], 100 - expected);
        QCOMPARE(v[firstCount + 1], 101 - expected);
        QCOMPARE(v[994], -7 - expected);
        QCOMPARE(v[995], spike - expected);
        for (int k = 996; k < 1024; ++k)
            QCOMPARE(v[k], 0);
    }

    void baselineOverWholeRange()
    {
        // Extreme words: the count spans all 65536 values.
        EventRecordBuilder b(0);
        // The baseline is 0 from the 993 zero samples, so the two extremes come back unchanged.
        b.setSample(0, 1, -32768).setSample(0, 2, 32767);
        PulseExtractor x;
        const QList<int> v = decoded(x, b, 0);
        QCOMPARE(v[1], -32768);
        QCOMPARE(v[2], 32767);
        QCOMPARE(v[3], 0);
    }

    // Sample i uses cell (stop - 1 + i) mod 1024; results round half away
    // from zero and wrap to 16 bits.
    void calibration_data()
    {
        // Each row's expected value is the negated sum of the two offsets on a zero record,
        // rounded and wrapped to 16 bits.
        QTest::addColumn<int>("stop");
        QTest::addColumn<int>("sample");
        QTest::addColumn<int>("cell");
        QTest::addColumn<double>("cellOffset");
        QTest::addColumn<double>("sampleOffset");
        QTest::addColumn<int>("expected");
        QTest::newRow("stop 0, sample 1 uses cell 0") << 0 << 1 << 0 << 7.0 << 0.0 << -7;
        // 1000 - 1 + 30 = 1029, which is cell 5 after the modulo.
        QTest::newRow("stop 1000, sample 30 wraps to cell 5") << 1000 << 30 << 5 << 7.0 << 0.0 << -7;
        QTest::newRow("stop 1023, sample 995") << 1023 << 995 << (1023 - 1 + 995) % 1024 << -3.0 << 0.0 << 3;
        QTest::newRow("negative stop word") << -1 << 3 << 1 << 4.0 << 0.0 << -4;
        QTest::newRow("sample offset") << 10 << 40 << 49 << 1.0 << 2.0 << -3;
        QTest::newRow("2.5 rounds to 3") << 0 << 7 << 6 << -2.5 << 0.0 << 3;
        QTest::newRow("-2.5 rounds to -3") << 0 << 7 << 6 << 2.5 << 0.0 << -3;
        // -2.25 and -0.15 add to -2.4, which rounds to 2.
        QTest::newRow("2.4 rounds to 2") << 0 << 7 << 6 << -2.25 << -0.15 << 2;
        QTest::newRow("wraps past 32767") << 0 << 7 << 6 << -40000.0 << 0.0 << 40000 - 65536;
        QTest::newRow("large offset wraps") << 0 << 7 << 6 << 2e8 << 0.0 << 15872;
        // Offsets beyond every integer are clamped to 32 bits first.
        QTest::newRow("huge positive offset") << 0 << 7 << 6 << 1e300 << 0.0 << 0;
        // The infinite offset gives the same -1 as the huge negative one.
        QTest::newRow("huge negative offset") << 0 << 7 << 6 << -1e300 << 0.0 << -1;
        QTest::newRow("infinite offset")
            << 0 << 7 << 6 << -std::numeric_limits<double>::infinity() << 0.0 << -1;
    }
    void calibration()
    {
        QFETCH(int, stop);
        QFETCH(int, sample);
        QFETCH(int, cell);
        QFETCH(double, cellOffset);
        QFETCH(double, sampleOffset);
        QFETCH(int, expected);
        CalibrationTable table;
        table.allocate();
        // Only channel 4 gets offsets, and only at this one cell and sample; every other
        // calibrated value stays 0, which remains the baseline.
        table.setCellOffset(4, cell, cellOffset);
        table.setSampleOffset(4, sample, sampleOffset);
        PulseExtractor x;
        x.setCalibration(&table);
        const QByteArray raw = EventRecordBuilder(0).setStopCell(4, stop);
        const QList<int> v = decoded(x, raw, 4);
        QCOMPARE(v[sample], expected);
        // One sample differs from 0 unless the expected value is itself 0.
        QCOMPARE(v.count(0), expected == 0 ? 1024 : 1023);
        // Not loaded: the words stay as read.
        x.setCalibration(nullptr);
        QCOMPARE(decoded(x, raw, 4).count(0), 1024);
    }

    // A record must be 4 + 8 * 2048 = 16388 bytes; 16387 is one short and is treated as no record
    // at all.
    void shortRecordIsNoRecord()
    {
        PulseExtractor x;
        // A rising threshold of -1 V is met by word 0 at 0 V, so a whole record always begins at
        // 0.
        x.setThreshold(0, -1.0); // would find a pulse in any whole record
        const QByteArray raw = EventRecordBuilder(5).record().left(16387);
        QCOMPARE(decoded(x, raw, 0).count(0), 1024);
        PulseExtractor::Result r;
        x.analyze(raw.constData(), raw.size(), r);
        for (int ch = 0; ch < 8; ++ch) {
            QVERIFY(std::isnan(r.charge[ch]));
            QCOMPARE(r.begin[ch], -1);
        }
        // A null pointer with size 0 also gives no pulse.
        x.analyze(nullptr, 0, r);
        QCOMPARE(r.begin[0], -1);
        const QByteArray whole = EventRecordBuilder(5);
        x.analyze(whole.constData(), whole.size(), r);
        QCOMPARE(r.begin[0], 0);
    }

    // One channel's pulse range, on the reference channel (start 0) unless
    // said otherwise. Counts are ADC counts above the flat level.
    void pulse_data()
    {
        QTest::addColumn<QByteArray>("raw");
        // Rows use LeadingEdge, Baseline or Cfd; the flat value is subtracted, so pulse heights
        // are in counts above it.
        QTest::addColumn<int>("area"); // PulseExtractor::PeakArea
        QTest::addColumn<bool>("fall");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<int>("cfdDelay");
        QTest::addColumn<int>("begin");
        QTest::addColumn<int>("end");
        QTest::addColumn<double>("voltage");
        QTest::addColumn<double>("chargeVolts"); // sum of volts over the range

        const int le = int(PulseExtractor::PeakArea::LeadingEdge);
        const int bl = int(PulseExtractor::PeakArea::Baseline);
        const int cfd = int(PulseExtractor::PeakArea::Cfd);
        const double nan = std::numeric_limits<double>::quiet_NaN();

        // Every sample decodes to 0 V, below 0.01 V.
        QTest::newRow("flat: no pulse")
            << EventRecordBuilder(300).record() << le << false << 0.01 << 3 << -1 << -1 << nan << nan;
        QTest::newRow("positive box")
            << EventRecordBuilder(300).addSquarePulse(0, 100, 109, 1000).record() << le << false << 0.01 << 3
            << 100 << 109 << EventRecordBuilder::voltsForCounts(1000)
            << 10 * EventRecordBuilder::voltsForCounts(1000);
        QTest::newRow("negative box")
            << EventRecordBuilder(300).addSquarePulse(0, 100, 104, -1000).record() << le << true << -0.01 << 3
            << 100 << 104 << EventRecordBuilder::voltsForCounts(-1000)
            << 5 * EventRecordBuilder::voltsForCounts(-1000);
        // A negative pulse searched as rising never reaches +0.01 V.
        QTest::newRow("wrong polarity") << EventRecordBuilder(300).addSquarePulse(0, 100, 104, -1000).record()
                                        << le << false << 0.01 << 3 << -1 << -1 << nan << nan;
        // The threshold equals the pulse height, and equality counts both for the start and for
        // staying in.
        QTest::newRow("threshold met exactly")
            << EventRecordBuilder(0).addSquarePulse(0, 50, 51, 200).record() << le << false
            << EventRecordBuilder::voltsForCounts(200) << 3 << 50 << 51
            << EventRecordBuilder::voltsForCounts(200) << 2 * EventRecordBuilder::voltsForCounts(200);
        // The builder writes to 1023, but the range stops at 995.
        QTest::newRow("still high at 995")
            << EventRecordBuilder(0).addSquarePulse(0, 990, 1023, 500).record() << le << false << 0.01 << 3
            << 990 << 995 << EventRecordBuilder::voltsForCounts(500)
            << 6 * EventRecordBuilder::voltsForCounts(500);
        QTest::newRow("from sample 1")
            << EventRecordBuilder(0).addSquarePulse(0, 1, 3, 500).record() << le << false << 0.01 << 3 << 1
            << 3 << EventRecordBuilder::voltsForCounts(500) << 3 * EventRecordBuilder::voltsForCounts(500);
        // Word 0 always decodes to 0 V: a rising threshold at or below 0 V
        // starts the reference pulse at sample 0.
        QTest::newRow("threshold 0 begins at 0")
            << EventRecordBuilder(0).addSquarePulse(0, 600, 610, 10).record() << le << false << 0.0 << 3 << 0
            << 995 << EventRecordBuilder::voltsForCounts(10) << 11 * EventRecordBuilder::voltsForCounts(10);
        // The triangle climbs 200 counts a sample from 200 to the peak at 204 and falls back by
        // 208; every step is above 0.01 V.
        QTest::newRow("peak of triangle")
            << EventRecordBuilder(0).addTrianglePulse(0, 200, 204, 208, 1000).record() << le << false << 0.01
            << 3 << 200 << 208 << EventRecordBuilder::voltsForCounts(1000)
            << voltsSum({ 200, 400, 600, 800, 1000, 800, 600, 400, 200 });
        // The baseline method widens the range to the samples beyond 0 V.
        QTest::newRow("baseline widens")
            << EventRecordBuilder(0).setSamples(0, 95, { -1, 2, 3, 50, 400, 900, 400, 60, 1, 0 }).record()
            << bl << false << 0.01 << 3 << 96 << 103 << EventRecordBuilder::voltsForCounts(900)
            << voltsSum({ 2, 3, 50, 400, 900, 400, 60, 1 });
        {
            // Samples 1..499 above the baseline (1 and 2 alternating, 0 the
            // most frequent value), the pulse at 500.
            EventRecordBuilder b(0);
            double sum = 0.0;
            for (int k = 1; k <= 499; ++k) {
                b.setSample(0, k, 1 + k % 2);
                sum += EventRecordBuilder::voltsForCounts(1 + k % 2);
            }
            b.setSample(0, 500, 1000);
            sum += EventRecordBuilder::voltsForCounts(1000);
            QTest::newRow("baseline back to sample 1") << b.record() << bl << false << 0.01 << 3 << 1 << 500
                                                       << EventRecordBuilder::voltsForCounts(1000) << sum;
        }
        // -300 at 97 crosses -0.01 V, -3 at 99 ends it at 98, and widening takes in -2 at 96 and
        // -3 at 99.
        QTest::newRow("baseline falling")
            << EventRecordBuilder(0).setSamples(0, 95, { 1, -2, -300, -900, -3, 0 }).record() << bl << true
            << -0.01 << 3 << 96 << 99 << EventRecordBuilder::voltsForCounts(-900)
            << voltsSum({ -2, -300, -900, -3 });
        // Constant fraction, delay 1, rate 0.5: c(i) = 0.5 w[i] - w[i-1]
        // first drops below 0 at 103, the level is w[102], and the range ends
        // before the first sample under it.
        QTest::newRow("cfd cuts the tail")
            << EventRecordBuilder(0)
                   .setSamples(0, 100, { 200, 400, 800, 1000, 800, 600, 500, 400, 300, 200 })
                   .record()
            << cfd << false << 0.01 << 1 << 100 << 104 << EventRecordBuilder::voltsForCounts(1000)
            << voltsSum({ 200, 400, 800, 1000, 800 });
        QTest::newRow("cfd falling")
            << EventRecordBuilder(0)
                   .setSamples(0, 100, { -200, -400, -800, -1000, -800, -600, -500, -400, -300, -200 })
                   .record()
            << cfd << true << -0.01 << 1 << 100 << 104 << EventRecordBuilder::voltsForCounts(-1000)
            << voltsSum({ -200, -400, -800, -1000, -800 });
        // A delay of 999 leaves no index inside the range for the constant-fraction scan.
        QTest::newRow("cfd delay past the range")
            << EventRecordBuilder(0).addSquarePulse(0, 100, 109, 1000).record() << cfd << false << 0.01 << 999
            << -1 << -1 << nan << nan;
        // A negative delay of -2000 and INT_MIN on the next row must both give no pulse.
        QTest::newRow("cfd negative delay")
            << EventRecordBuilder(0).addSquarePulse(0, 990, 995, 1000).record() << cfd << false << 0.01
            << -2000 << -1 << -1 << nan << nan;
        QTest::newRow("cfd most negative delay")
            << EventRecordBuilder(0).addSquarePulse(0, 100, 109, 1000).record() << cfd << false << 0.01
            << std::numeric_limits<int>::min() << -1 << -1 << nan << nan;
        // With delay -1 and threshold 0, c turns negative at 989 with level 0; no sample after it
        // is below 0 V, so the range keeps 0..995.
        QTest::newRow("cfd delay -1 from sample 0")
            << EventRecordBuilder(0).addSquarePulse(0, 990, 995, 1000).record() << cfd << false << 0.0 << -1
            << 0 << 995 << EventRecordBuilder::voltsForCounts(1000)
            << 6 * EventRecordBuilder::voltsForCounts(1000);
        // A NaN threshold never compares true, so nothing is found.
        QTest::newRow("nan threshold") << EventRecordBuilder(0).addSquarePulse(0, 100, 109, 1000).record()
                                       << le << false << nan << 3 << -1 << -1 << nan << nan;
    }
    void pulse()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, area);
        QFETCH(bool, fall);
        QFETCH(double, threshold);
        QFETCH(int, cfdDelay);
        QFETCH(int, begin);
        QFETCH(int, end);
        QFETCH(double, voltage);
        QFETCH(double, chargeVolts);
        PulseExtractor x;
        x.setPeakArea(PulseExtractor::PeakArea(area));
        x.setEdgeFall(0, fall);
        x.setThreshold(0, threshold);
        // The fraction is 0.5 on every row; the delay only matters on Cfd rows.
        x.setCfd(cfdDelay, 0.5);
        x.setSamplingInterval(1e-9);
        PulseExtractor::Result r;
        x.analyze(raw.constData(), raw.size(), r);
        QCOMPARE(r.begin[0], begin);
        QCOMPARE(r.end[0], end);
        if (begin < 0) {
            QVERIFY(std::isnan(r.voltage[0]));
            QVERIFY(std::isnan(r.charge[0]));
            QVERIFY(std::isnan(r.time[0]));
        } else {
            QCOMPARE(r.voltage[0], voltage);
            // Charge is the sum of volts over the range, divided by 50 and multiplied by the 1 ns
            // interval.
            QCOMPARE(r.charge[0], chargeVolts / 50.0 * 1e-9);
            // The reference channel's time is 0 by definition.
            QCOMPARE(r.time[0], 0.0);
        }
    }

    // Other channels search from the reference channel's begin.
    void channelsRelativeToReference_data()
    {
        QTest::addColumn<int>("area");
        QTest::addColumn<int>("refFirst");
        QTest::addColumn<int>("otherFirst");
        QTest::addColumn<int>("otherLast");
        QTest::addColumn<int>("expectedBegin");
        const int le = int(PulseExtractor::PeakArea::LeadingEdge);
        const int bl = int(PulseExtractor::PeakArea::Baseline);
        // Channel 3 is the reference and channel 6 carries the other pulse; other channels stay
        // flat.
        QTest::newRow("20 samples later") << le << 100 << 120 << 130 << 120;
        QTest::newRow("same sample") << le << 100 << 100 << 130 << 100;
        // Channel 6 ends at 99, before the search starts at 100, so it has no pulse.
        QTest::newRow("already over") << le << 100 << 80 << 99 << -1;
        // Channel 6 is still over threshold at 100, so it begins there, not at 80.
        QTest::newRow("still high at reference begin") << le << 100 << 80 << 105 << 100;
        // Baseline widening back to 80 is clipped to the reference's begin.
        QTest::newRow("baseline clipped to reference begin") << bl << 100 << 80 << 105 << 100;
    }
    void channelsRelativeToReference()
    {
        QFETCH(int, area);
        QFETCH(int, refFirst);
        QFETCH(int, otherFirst);
        QFETCH(int, otherLast);
        QFETCH(int, expectedBegin);
        PulseExtractor x;
        x.setPeakArea(PulseExtractor::PeakArea(area));
        x.setReferenceChannel(3);
        for (int ch = 0; ch < 8; ++ch)
            x.setThreshold(ch, 0.01);
        x.setSamplingInterval(1e-9);
        const QByteArray raw = EventRecordBuilder(0)
                                   .addSquarePulse(3, refFirst, refFirst + 5, 1000)
                                   .addSquarePulse(6, otherFirst, otherLast, 1000);
        PulseExtractor::Result r;
        x.analyze(raw.constData(), raw.size(), r);
        QCOMPARE(r.begin[3], refFirst);
        QCOMPARE(r.time[3], 0.0);
        QCOMPARE(r.begin[6], expectedBegin);
        if (expectedBegin >= 0) {
            // timeSamples is the begin minus the reference's begin, and time is that count
            // multiplied by the interval.
            QCOMPARE(r.timeSamples[6], expectedBegin - refFirst);
            QCOMPARE(r.time[6], (expectedBegin - refFirst) * 1e-9);
        } else {
            QVERIFY(std::isnan(r.time[6]));
        }
        // The channels without a pulse report -1.
        for (int ch : { 0, 1, 2, 4, 5, 7 })
            QCOMPARE(r.begin[ch], -1);
    }

    // With constant-fraction timing a channel's widening can run back past
    // the reference channel's begin; what it keeps is never an empty range.
    void cfdRangeIsNeverEmpty_data()
    {
        QTest::addColumn<QByteArray>("raw");
        // The reference pulse begins at 100; channel 6 carries a tall pulse
        // from 80 and a lower one piled up on it from 91 to 105.
        QTest::newRow("pile-up") << EventRecordBuilder(0)
                                        .addSquarePulse(3, 100, 105, 1000)
                                        .addSquarePulse(6, 80, 90, 2000)
                                        .addSquarePulse(6, 91, 105, 1000)
                                        .record();
        // Seeds whose records the widening took past the reference's begin.
        for (quint32 seed : { 5u, 9u, 17u }) {
            QRandomGenerator rng(seed);
            // noisyPulseRecord draws one record from the seeded generator, so every run sees the
            // same records.
            QTest::addRow("noisy, seed %u", seed) << noisyPulseRecord(rng);
        }
    }
    void cfdRangeIsNeverEmpty()
    {
        QFETCH(QByteArray, raw);
        PulseExtractor x;
        x.setPeakArea(PulseExtractor::PeakArea::Cfd);
        x.setCfd(3, 0.5);
        x.setReferenceChannel(3);
        x.setSamplingInterval(1e-9);
        for (int ch = 0; ch < 8; ++ch)
            x.setThreshold(ch, 0.002);
        PulseExtractor::Result r;
        x.analyze(raw.constData(), raw.size(), r);
        // Every row must have a reference pulse, otherwise the per-channel checks prove nothing.
        QVERIFY(r.begin[3] >= 0);
        for (int ch = 0; ch < 8; ++ch) {
            double w[1024];
            x.waveform(raw.constData(), raw.size(), ch, w);
            int b, e;
            // findPulse with the same start as analyze must give the same range; channel 3 starts
            // at 0 and the others at the reference's begin.
            x.findPulse(ch, w, &b, &e, ch == 3 ? 0 : r.begin[3]);
            QCOMPARE(b, r.begin[ch]);
            QCOMPARE(e, r.end[ch]);
            if (b < 0)
                continue;
            // A kept range must have begin at or before end, with a finite charge and voltage.
            QVERIFY2(b <= e, qPrintable(QStringLiteral("channel %1: %2 > %3").arg(ch).arg(b).arg(e)));
            QVERIFY(std::isfinite(r.charge[ch]));
            QVERIFY(std::isfinite(r.voltage[ch]));
        }
        // Channel 6's widening reaches back to 80 under the taller pulse; the check below pins
        // what is kept.
        if (QByteArray(QTest::currentDataTag()) == "pile-up") {
            // The later pulse alone, from the reference's begin to its end.
            QCOMPARE(r.begin[6], 100);
            QCOMPARE(r.end[6], 105);
            QCOMPARE(r.voltage[6], EventRecordBuilder::voltsForCounts(1000));
        }
    }

    void noReferencePulseMeansNoPulses_data()
    {
        QTest::addColumn<int>("reference");
        // Channel 1 is flat here, while 8 and -1 name no channel; in every case even the channels
        // with pulses report nothing.
        QTest::newRow("quiet reference") << 1;
        QTest::newRow("reference 8") << 8;
        QTest::newRow("reference -1") << -1;
    }
    void noReferencePulseMeansNoPulses()
    {
        QFETCH(int, reference);
        PulseExtractor x;
        x.setReferenceChannel(reference);
        for (int ch = 0; ch < 8; ++ch)
            x.setThreshold(ch, 0.01);
        EventRecordBuilder b(0);
        for (int ch : { 0, 2, 3, 4, 5, 6, 7 })
            b.addSquarePulse(ch, 100, 110, 1000);
        PulseExtractor::Result r;
        const QByteArray raw = b;
        x.analyze(raw.constData(), raw.size(), r);
        for (int ch = 0; ch < 8; ++ch) {
            QCOMPARE(r.begin[ch], -1);
            QVERIFY(std::isnan(r.charge[ch]));
            QVERIFY(std::isnan(r.voltage[ch]));
            QVERIFY(std::isnan(r.time[ch]));
        }
    }

    // Random noisy records under every method and polarity, calibrated and
    // not: the fast decoding and search agree with the literal reading to
    // the last bit.
    void matchesTheLiteralReading_data()
    {
        QTest::addColumn<int>("area");
        QTest::addColumn<bool>("fall");
        QTest::addColumn<bool>("calibrated");
        QTest::addColumn<int>("reference");
        QTest::addColumn<bool>("mixed"); // odd channels of the other polarity
        // 3 methods times 2 polarities times calibrated or not give 12 rows; the reference channel
        // (area + fall) % 8 runs from 0 to 3.
        for (int area = 0; area < 3; ++area)
            for (bool fall : { false, true })
                for (bool calibrated : { false, true })
                    QTest::addRow("area %d, %s, %s", area, fall ? "falling" : "rising",
                                  calibrated ? "calibrated" : "raw")
                        << area << fall << calibrated << (area + int(fall)) % 8 << false;
        // Three more rows, raw and rising, with odd channels falling and references 2 to 4.
        for (int area = 0; area < 3; ++area)
            QTest::addRow("area %d, mixed polarities", area) << area << false << false << 2 + area << true;
    }
    void matchesTheLiteralReading()
    {
        QFETCH(int, area);
        QFETCH(bool, fall);
        QFETCH(bool, calibrated);
        QFETCH(int, reference);
        QFETCH(bool, mixed);
        // Each row gets its own seed: 1000..1011 for the first twelve rows and 1016..1018 for the
        // mixed ones.
        QRandomGenerator rng(quint32(1000 + area * 4 + fall * 2 + calibrated + mixed * 16));
        CalibrationTable table;
        table.allocate();
        for (int ch = 0; ch < 8; ++ch) {
            for (int k = 0; k < 1024; ++k) {
                // Cell offsets from -100 to 99.75 counts in quarter steps; sample offsets from -5
                // to 4.875 in eighths.
                table.setCellOffset(ch, k, rng.bounded(-400, 400) / 4.0);
                table.setSampleOffset(ch, k, rng.bounded(-40, 40) / 8.0);
            }
        }
        Literal lit;
        lit.area = area;
        lit.reference = reference;
        // Delay from 1 to 6 samples and fraction from 0.25 to 0.74, shared by the extractor and
        // Literal.
        lit.delay = 1 + int(rng.bounded(6));
        lit.rate = 0.25 + rng.bounded(50) / 100.0;
        lit.table = calibrated ? &table : nullptr;
        PulseExtractor x;
        x.setSamplingInterval(lit.dt);
        x.setPeakArea(PulseExtractor::PeakArea(area));
        x.setReferenceChannel(reference);
        x.setCfd(lit.delay, lit.rate);
        x.setCalibration(lit.table);
        auto fallOf = [&](int ch) {
            return mixed && ch % 2 ? !fall : fall;
        };
        for (int ch = 0; ch < 8; ++ch) {
            // Thresholds of 0.002, 0.004 or 0.006 V by channel modulo 3, negated for falling
            // channels.
            lit.threshold[ch] = (fallOf(ch) ? -1 : 1) * 0.002 * (1 + ch % 3);
            lit.fall[ch] = fallOf(ch);
            x.setThreshold(ch, lit.threshold[ch]);
            x.setEdgeFall(ch, fallOf(ch));
        }
        // 40 records per row, each channel with a random stop cell, a pedestal of -200..199, and
        // noise of -6..6 counts. On top sits an exponential pulse starting at 100..399, up to 3999
        // counts high, decaying over 3..32 samples.
        for (int n = 0; n < 40; ++n) {
            EventRecordBuilder b(0);
            for (int ch = 0; ch < 8; ++ch) {
                b.setStopCell(ch, int(rng.bounded(1024)));
                const int pedestal = int(rng.bounded(-200, 200));
                const int at = 100 + int(rng.bounded(300));
                const int height = int(rng.bounded(4000));
                const double decay = 3.0 + rng.bounded(30);
                for (int k = 1; k < 1024; ++k) {
                    const double shape = k < at ? 0.0 : height * std::exp(-(k - at) / decay);
                    b.setSample(ch, k,
                                pedestal + int(rng.bounded(-6, 7)) + (fallOf(ch) ? -1 : 1) * int(shape));
                }
            }
            const QByteArray raw = b;
            PulseExtractor::Result r;
            x.analyze(raw.constData(), raw.size(), r);
            double w[8][1024];
            int begin[8], end[8];
            for (int ch = 0; ch < 8; ++ch)
                lit.decode(raw, ch, w[ch]);
            // The reference is found first from sample 0, because its begin is every other
            // channel's start.
            lit.find(reference, w[reference], 0, &begin[reference], &end[reference]);
            for (int ch = 0; ch < 8; ++ch)
                if (ch != reference)
                    lit.find(ch, w[ch], begin[reference], &begin[ch], &end[ch]);
            for (int ch = 0; ch < 8; ++ch) {
                // A missing reference pulse empties every channel, whatever Literal found on them.
                QCOMPARE(r.begin[ch], begin[reference] < 0 ? -1 : begin[ch]);
                if (r.begin[ch] < 0)
                    continue;
                QCOMPARE(r.end[ch], end[ch]);
                double sum = 0.0;
                double v = fallOf(ch) ? std::numeric_limits<double>::infinity()
                                      : -std::numeric_limits<double>::infinity();
                // The sum runs from begin upward, as Literal adds; a different order could change
                // the last bits of the charge.
                for (int k = begin[ch]; k <= end[ch]; ++k) {
                    sum += w[ch][k];
                    v = fallOf(ch) ? std::min(v, w[ch][k]) : std::max(v, w[ch][k]);
                }
                // Bit for bit, not within a tolerance.
                QVERIFY(r.charge[ch] == sum / 50.0 * lit.dt);
                QVERIFY(r.voltage[ch] == v);
                QVERIFY(r.time[ch] == (begin[ch] - begin[reference]) * lit.dt);
                double mine[1024];
                x.waveform(raw.constData(), raw.size(), ch, mine);
                // The full 1024-sample waveform must match Literal's decoding exactly as well.
                QVERIFY(std::equal(mine, mine + 1024, w[ch]));
            }
        }
    }

    void waveformInVolts()
    {
        PulseExtractor x;
        // Flat 10 counts with 20 counts added at sample 1 and -3 added from 995 to 1023.
        const QByteArray raw
            = EventRecordBuilder(10).addSquarePulse(5, 1, 1, 20).addSquarePulse(5, 995, 1023, -3);
        double w[1024];
        x.waveform(raw.constData(), raw.size(), 5, w);
        QCOMPARE(w[0], 0.0);
        // After the baseline of 10 is removed, sample 1 is 20 counts, at 6.2e-5 V each.
        QCOMPARE(w[1], 20 * 6.2e-5);
        QCOMPARE(w[995], -3 * 6.2e-5);
        // The -3 written beyond 995 is dropped, so 996..1023 read 0 V.
        QCOMPARE(w[996], 0.0);
        QCOMPARE(w[1023], 0.0);
    }
};

VZ_TEST_MAIN(TestPulseExtractor)
#include "tst_pulseextractor.moc"
