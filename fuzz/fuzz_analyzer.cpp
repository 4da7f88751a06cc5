// Event records through the analyser, under every peak-area mode, reference
// channel, edge, threshold, constant-fraction setting and with calibration
// on and off; records given whole (long or short) or built from a few pulse
// descriptions (pile-ups, noise). A found pulse has begin <= end within the
// analysed samples, finite charge and voltage that are the sum and extremum
// of its range, a time that is not negative; only pulses are filled, and a
// CSV line holds 8 x 1024 numbers.

#include "analyzer.h"
#include "calibrationtable.h"
#include "fuzzsupport.h"
#include "histogram1d.h"
#include "paramskeys.h"

#include <QList>

#include <cmath>
#include <limits>

namespace {

constexpr double dt = 1e-9;

Analyzer *makeAnalyzer(bool calibrated)
{
    auto *a = new Analyzer;
    a->setSamplingInterval(dt);
    a->setAnalysisParams(wideAnalysisBinning());
    FUZZ_CHECK(a->prepare(true, false));
    if (calibrated) {
        CalibrationTable t;
        t.allocate();
        for (int ch = 0; ch < channelCount; ++ch) {
            for (int k = 0; k < cellCount; ++k) {
                t.setCellOffset(ch, k, ((k * 37 + ch * 11) % 101) - 50.25);
                t.setSampleOffset(ch, k, ((k * 13 + ch) % 17) / 4.0 - 2);
            }
        }
        const QString path = fuzz::scratchDir() + QStringLiteral("analyser.clb2");
        FUZZ_CHECK(t.save(path));
        a->setCalibrationParams(path);
        FUZZ_CHECK(a->loadCalibration());
    }
    return a;
}

void putWord(QByteArray &r, int ch, int k, int v)
{
    const int at = 4 + ch * 2 * cellCount + 2 * k;
    r[at] = char((quint16(qint16(v)) >> 8) & 0xFF);
    r[at + 1] = char(quint16(qint16(v)) & 0xFF);
}

// Per channel: stop cell, baseline, noise, then up to three pulses (start,
// height, decay) that add up where they overlap.
QByteArray builtRecord(fuzz::Input &in)
{
    QByteArray r(eventRecordSize, '\0');
    r[0] = r[1] = char(0x55);
    r[2] = r[3] = char(0xAA);
    for (int ch = 0; ch < channelCount; ++ch) {
        const int stop = in.intIn(-2000, 2000);
        const int base = in.intIn(-300, 300);
        const int noise = in.intIn(0, 20);
        quint32 seed = in.u32() | 1;
        double shape[cellCount] = {};
        const int pulses = in.intIn(0, 3);
        for (int n = 0; n < pulses; ++n) {
            const int at = in.intIn(1, 995);
            const int height = in.intIn(-8000, 8000);
            const double decay = 0.5 + in.byte() / 4.0;
            for (int k = at; k < cellCount; ++k)
                shape[k] += height * std::exp(-(k - at) / decay);
        }
        putWord(r, ch, 0, stop);
        for (int k = 1; k < cellCount; ++k) {
            seed = seed * 1664525u + 1013904223u;
            const int jitter = noise ? int(seed >> 16) % (2 * noise + 1) - noise : 0;
            putWord(r, ch, k, int(std::lround(std::clamp(base + shape[k] + jitter, -32768.0, 32767.0))));
        }
    }
    return r;
}

// Sets the analysis parameters from the input; returns the reference channel.
int setParams(Analyzer &a, fuzz::Input &in)
{
    const PeakBinParams p = fuzz::analysisParams(in, wideAnalysisBinning());
    a.setAnalysisParams(p);
    return p.referenceChannel;
}

double chargeEntries(Analyzer &a, int ch)
{
    const Histogram1D *h = a.histograms1D[AxisType::Charge][ch];
    return h->sum() + h->underflow + h->overflow;
}

void check(Analyzer &a, const QByteArray &raw, int reference, bool filterAndCsv)
{
    QList<double> q(channelCount), v(channelCount), t(channelCount);
    a.analyze(raw, q, v, t);
    const bool isRecord = raw.size() >= eventRecordSize;
    double w[channelCount][cellCount];
    int begin[channelCount], end[channelCount];
    for (int ch = 0; ch < channelCount; ++ch) {
        a.waveform(raw, ch, w[ch]);
        begin[ch] = end[ch] = -1;
    }
    const bool refValid = reference >= 0 && reference < channelCount;
    if (isRecord && refValid) {
        a.findPulse(reference, w[reference], &begin[reference], &end[reference], 0);
        for (int ch = 0; ch < channelCount; ++ch) {
            if (ch != reference)
                a.findPulse(ch, w[ch], &begin[ch], &end[ch], begin[reference]);
        }
    }
    const bool refPulse = refValid && begin[reference] >= 0;
    for (int ch = 0; ch < channelCount; ++ch) {
        const bool pulse = refPulse && begin[ch] >= 0;
        FUZZ_CHECK(std::isnan(q[ch]) == !pulse);
        FUZZ_CHECK(std::isnan(v[ch]) == !pulse);
        FUZZ_CHECK(std::isnan(t[ch]) == !pulse);
        if (!pulse)
            continue;
        const int b = begin[ch], e = end[ch];
        FUZZ_CHECK(b >= begin[reference] && b <= e && e <= lastSample);
        FUZZ_CHECK(std::isfinite(q[ch]) && std::isfinite(v[ch]));
        FUZZ_CHECK(t[ch] >= 0 && t[ch] == (b - begin[reference]) * dt);
        double sum = 0, lo = w[ch][b], hi = w[ch][b];
        for (int k = b; k <= e; ++k) {
            sum += w[ch][k];
            lo = std::min(lo, w[ch][k]);
            hi = std::max(hi, w[ch][k]);
        }
        FUZZ_CHECK(v[ch] == lo || v[ch] == hi);
        FUZZ_CHECK(q[ch] == sum / 50.0 * dt);
    }

    double before[channelCount];
    for (int ch = 0; ch < channelCount; ++ch)
        before[ch] = chargeEntries(a, ch);
    a.analyzeEvent(raw);
    for (int ch = 0; ch < channelCount; ++ch)
        FUZZ_CHECK(chargeEntries(a, ch) - before[ch] == (std::isnan(q[ch]) ? 0.0 : 1.0));

    if (!filterAndCsv)
        return;
    a.setChargeFilter({ true }, { -1e-11 }, { true }, { 1e-11 });
    const bool passes = a.passesFilter(raw);
    FUZZ_CHECK(!passes || (isRecord && !std::isnan(q[0]) && q[0] >= -1e-11 && q[0] <= 1e-11));
    const QString line = a.csvLine(raw, raw.size() % 2 == 0);
    FUZZ_CHECK(line.isEmpty() == !isRecord);
    if (!isRecord)
        return;
    FUZZ_CHECK(line.endsWith(QLatin1Char('\n')));
    const QStringList values = line.trimmed().split(QLatin1Char(','));
    FUZZ_CHECK(values.size() == channelCount * cellCount);
    for (const QString &value : values) {
        bool ok = false;
        value.toDouble(&ok);
        FUZZ_CHECK(ok);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (fuzz::setUp(), true);
    static Analyzer *plain = makeAnalyzer(false);
    static Analyzer *calibrated = makeAnalyzer(true);
    Q_UNUSED(ready);
    fuzz::Input in(data, size);
    const uint8_t mode = in.byte();
    Analyzer &a = mode & 1 ? *calibrated : *plain;
    const int reference = setParams(a, in);
    const QByteArray raw = mode & 2 ? builtRecord(in) : in.rest();
    // The filter and the CSV line, slow per input, for one input in eight.
    check(a, raw, reference, (mode & 0x1C) == 0x1C);
    return 0;
}
