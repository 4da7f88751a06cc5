#include "pulseextractor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int channelBytes = 2 * cellCount;
constexpr int headerBytes = eventRecordSize - channelCount * channelBytes;
constexpr double chargeResistance = 50.0; // ohms
// Value spans up to this many counts take the fast baseline count.
constexpr int smallSpan = 8192;
constexpr int blockSize = 16;
constexpr int tableCount = 8;
// Offsets up to this size keep every calibrated value far inside 32 bits.
constexpr double moderateOffset = 1e8;
const double notANumber = std::numeric_limits<double>::quiet_NaN();

inline int wordAt(const uchar *words, int k)
{
    return qint16(quint16((words[2 * k] << 8) | words[2 * k + 1]));
}

// Nearest whole count, halves away from zero, wrapped to 16 bits. Offsets
// from a damaged calibration file can push the value beyond any integer
// type, so it is pulled into the 32-bit range before the conversion (NaN
// ends as 0). Written without branches so the loop vectorises.
inline qint16 roundToWord(double v)
{
    double t = v + std::copysign(0.5, v);
    t = t > -2147483648.0 ? t : -2147483648.0;
    t = t < 2147483647.0 ? t : 2147483647.0;
    return qint16(quint16(quint32(qint32(t))));
}

// Samples from..to, whose cells run consecutively from from + cellShift.
// Where the platform picks a function version at load time, processors
// with wider vector units get their own copy of these loops; the
// arithmetic is the same in both (no fused operations).
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
#define VZ_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VZ_VECTOR_CLONES
#endif

VZ_VECTOR_CLONES void calibrateRun(qint16 *out, const double *cell, const double *sample, int from, int to,
                                   int cellShift)
{
    for (int i = from; i <= to; ++i)
        out[i] = roundToWord(double(out[i]) - cell[i + cellShift] - sample[i]);
}

// The same where every offset is small enough that no result can leave the
// 32-bit range: rounding needs no clamp.
VZ_VECTOR_CLONES void calibrateRunModerate(qint16 *out, const double *cell, const double *sample, int from,
                                           int to, int cellShift)
{
    for (int i = from; i <= to; ++i) {
        const double v = double(out[i]) - cell[i + cellShift] - sample[i];
        out[i] = qint16(quint16(quint32(qint32(v + std::copysign(0.5, v)))));
    }
}

// Asks for a channel's words ahead of their use: a record read from a big
// buffer is not in the cache yet, and the memory latency then overlaps the
// work on the channel before it.
inline void prefetchChannel(const uchar *words)
{
#if defined(__GNUC__)
    for (int line = 0; line < channelBytes; line += 64)
        __builtin_prefetch(words + line);
#else
    Q_UNUSED(words);
#endif
}

// Most frequent value among the analysed samples, the smallest on a tie,
// for values spanning more than the small tables hold.
Q_NEVER_INLINE int wideMode(const qint16 *out, int lo, int span)
{
    quint16 counts[65536];
    std::memset(counts, 0, sizeof(quint16) * size_t(span));
    for (int i = firstSample; i <= lastSample; ++i)
        ++counts[out[i] - lo];
    int best = 0;
    for (int v = 1; v < span; ++v) {
        if (counts[v] > counts[best])
            best = v;
    }
    return lo + best;
}

} // namespace

PulseExtractor::PulseExtractor()
    : m_cellOffsets(channelCount * cellCount, 0.0), m_sampleOffsets(channelCount * cellCount, 0.0)
{
    std::fill(std::begin(m_threshold), std::end(m_threshold), 0.0);
    std::fill(std::begin(m_edgeFall), std::end(m_edgeFall), false);
}

void PulseExtractor::setThreshold(int ch, double volts)
{
    if (ch >= 0 && ch < channelCount)
        m_threshold[ch] = volts;
}

void PulseExtractor::setEdgeFall(int ch, bool fall)
{
    if (ch >= 0 && ch < channelCount)
        m_edgeFall[ch] = fall;
}

void PulseExtractor::setCfd(int delay, double rate)
{
    m_cfdDelay = delay;
    m_cfdRate = rate;
}

void PulseExtractor::setCalibration(const CalibrationTable *table)
{
    m_calibrated = table != nullptr;
    if (!m_calibrated)
        return;
    // A flat copy of the offsets, taken through apply so that every value
    // is the table's own: apply(0, cell, -1) is minus the cell offset, and
    // apply(c, cell, i) with c that cell's own offset is minus the sample
    // offset of i.
    for (int ch = 0; ch < channelCount; ++ch) {
        double *cell = m_cellOffsets.data() + ch * cellCount;
        double *sample = m_sampleOffsets.data() + ch * cellCount;
        int finiteCell = -1;
        for (int k = 0; k < cellCount; ++k) {
            cell[k] = -table->apply(0.0, ch, k, -1);
            if (finiteCell < 0 && std::isfinite(cell[k]))
                finiteCell = k;
        }
        for (int i = 0; i < cellCount; ++i)
            sample[i] = finiteCell < 0 ? 0.0 : -table->apply(cell[finiteCell], ch, finiteCell, i);
        bool moderate = true;
        for (int k = 0; k < cellCount; ++k)
            moderate
                = moderate && std::fabs(cell[k]) <= moderateOffset && std::fabs(sample[k]) <= moderateOffset;
        m_moderateOffsets[ch] = moderate;
    }
}

void PulseExtractor::decodeWords(const uchar *words, int ch, qint16 *out) const
{
    for (int k = 0; k < cellCount; ++k)
        out[k] = qint16(wordAt(words, k));
    const int stop = out[0];
    out[0] = 0;
    std::fill(out + lastSample + 1, out + cellCount, qint16(0));
    if (m_calibrated) {
        const double *cell = m_cellOffsets.data() + ch * cellCount;
        const double *sample = m_sampleOffsets.data() + ch * cellCount;
        // Sample i was taken in cell (stop - 1 + i) mod 1024: two runs of
        // consecutive cells, split where the cell index wraps. The mask
        // gives the non-negative remainder also for a negative stop word.
        const int first = stop & (cellCount - 1); // the cell of sample 1
        const int split = std::min(lastSample, cellCount - first);
        auto run = m_moderateOffsets[ch] ? calibrateRunModerate : calibrateRun;
        run(out, cell, sample, firstSample, split, first - 1);
        run(out, cell, sample, split + 1, lastSample, first - 1 - cellCount);
    }

    // Baseline: the most frequent value, the smallest one on a tie. A dense
    // count over the values' span (eight interleaved tables, so repeated
    // values do not wait on each other) replaces an ordered count; walking
    // it upwards keeps the first maximum, as the ordered count would.
    qint16 low = out[firstSample];
    qint16 high = low;
    for (int i = firstSample + 1; i <= lastSample; ++i) {
        low = std::min(low, out[i]);
        high = std::max(high, out[i]);
    }
    const int lo = low;
    const int span = high - lo + 1;
    int baseline;
    if (span <= smallSpan) {
        // 995 samples over eight tables: at most 127 each, a byte holds it.
        // The tables are cleared to whole blocks of 16 values.
        const int blocks = (span + blockSize - 1) / blockSize;
        quint8 counts[tableCount][smallSpan];
        for (auto &table : counts)
            std::memset(table, 0, size_t(blocks) * blockSize);
        int i = firstSample;
        for (; i + tableCount - 1 <= lastSample; i += tableCount) {
            for (int t = 0; t < tableCount; ++t)
                ++counts[t][out[i + t] - lo];
        }
        for (; i <= lastSample; ++i)
            ++counts[0][out[i] - lo];
        // Totals with the largest of each block, so the first value with
        // the top count is looked for in one block only.
        quint16 total[smallSpan];
        quint16 blockMost[smallSpan / blockSize];
        quint16 most = 0;
        for (int b = 0; b < blocks; ++b) {
            quint16 m = 0;
            for (int k = 0; k < blockSize; ++k) {
                const int v = b * blockSize + k;
                int sum = 0;
                for (int t = 0; t < tableCount; ++t)
                    sum += counts[t][v];
                total[v] = quint16(sum);
                m = std::max(m, total[v]);
            }
            blockMost[b] = m;
            most = std::max(most, m);
        }
        int b = 0;
        while (blockMost[b] != most)
            ++b;
        int v = b * blockSize;
        while (total[v] != most)
            ++v;
        baseline = lo + v;
    } else {
        baseline = wideMode(out, lo, span);
    }
    for (int i = firstSample; i <= lastSample; ++i)
        out[i] = qint16(quint16(out[i] - baseline));
}

void PulseExtractor::decodeChannel(const char *record, qsizetype size, int ch, qint16 *out) const
{
    if (!isRecord(size) || ch < 0 || ch >= channelCount) {
        std::fill(out, out + cellCount, qint16(0));
        return;
    }
    decodeWords(reinterpret_cast<const uchar *>(record) + headerBytes + ch * channelBytes, ch, out);
}

void PulseExtractor::waveform(const char *record, qsizetype size, int ch, double *out) const
{
    qint16 words[cellCount];
    decodeChannel(record, size, ch, words);
    for (int k = 0; k < cellCount; ++k)
        out[k] = words[k] * adcVoltsPerCount;
}

template<bool Fall>
void PulseExtractor::findPulseT(int ch, const double *w, int *begin, int *end, int start) const
{
    // "at or beyond" x: w >= x rising, w <= x falling; "beyond": strictly.
    auto atOrBeyond = [](double v, double x) {
        return Fall ? v <= x : v >= x;
    };
    auto beyond = [](double v, double x) {
        return Fall ? v < x : v > x;
    };
    auto shortOf = [](double v, double x) {
        return Fall ? v > x : v < x;
    };

    *begin = -1;
    *end = -1;
    if (start < 0 || start > lastSample)
        return;
    const double thr = m_threshold[ch];
    int b = start;
    while (b <= lastSample && !atOrBeyond(w[b], thr))
        ++b;
    if (b > lastSample)
        return;
    int e = lastSample;
    for (int j = b + 1; j <= lastSample; ++j) {
        if (shortOf(w[j], thr)) {
            e = j - 1;
            break;
        }
    }

    if (m_peakArea != PeakArea::LeadingEdge) {
        // Widen to where the pulse leaves and regains the baseline.
        for (int k = b - 1; k >= firstSample && beyond(w[k], 0.0); --k)
            b = k;
        for (int k = e + 1; k <= lastSample && beyond(w[k], 0.0); ++k)
            e = k;
    }

    if (m_peakArea == PeakArea::Cfd) {
        // The widening may have run back past the reference channel's begin,
        // into noise or an earlier pulse of a pile-up; the crossing and the
        // end are searched only within the range the pulse keeps, so it is
        // never left empty.
        b = std::max(b, start);
        // 64-bit index arithmetic: the delay comes from a file and may be
        // anything; a sample whose delayed partner lies outside the waveform
        // does not qualify.
        const qint64 d = m_cfdDelay;
        const double r = m_cfdRate;
        int i = b;
        double ci = 0.0;
        for (; i <= e; ++i) {
            if (i - 1 - d < 0 || i - 1 < 0 || i - d > cellCount - 1)
                continue;
            ci = r * w[i] - w[i - d];
            if (Fall ? ci > 0 : ci < 0)
                break;
        }
        if (i > e)
            return;
        const double cPrev = r * w[i - 1] - w[i - 1 - d];
        const double level = w[i] - (w[i] - w[i - 1]) * ci / (ci - cPrev);
        const qint64 limit = std::min<qint64>(qint64(e) - d, cellCount);
        for (qint64 j = i + 1; j < limit; ++j) {
            if (Fall ? w[j] > level : w[j] < level) {
                e = int(j - 1);
                break;
            }
        }
    }
    *begin = std::max(b, start);
    *end = e;
}

void PulseExtractor::findPulse(int ch, const double *wave, int *begin, int *end, int start) const
{
    if (ch < 0 || ch >= channelCount) {
        *begin = -1;
        *end = -1;
        return;
    }
    if (m_edgeFall[ch])
        findPulseT<true>(ch, wave, begin, end, start);
    else
        findPulseT<false>(ch, wave, begin, end, start);
}

void PulseExtractor::analyze(const char *record, qsizetype size, Result &result) const
{
    for (int ch = 0; ch < channelCount; ++ch) {
        result.charge[ch] = notANumber;
        result.voltage[ch] = notANumber;
        result.time[ch] = notANumber;
        result.begin[ch] = -1;
        result.end[ch] = -1;
        result.timeSamples[ch] = 0;
    }
    const int ref = m_referenceChannel;
    if (!isRecord(size) || ref < 0 || ref >= channelCount)
        return;
    const uchar *channels = reinterpret_cast<const uchar *>(record) + headerBytes;

    qint16 words[cellCount];
    double w[cellCount];
    // The reference channel first: without its pulse no channel has one, and
    // the other seven need not be decoded at all.
    auto channelOf = [ref](int n) {
        return n == 0 ? ref : (n <= ref ? n - 1 : n);
    };
    for (int n = 0; n < channelCount; ++n) {
        const int ch = channelOf(n);
        if (n + 1 < channelCount)
            prefetchChannel(channels + channelOf(n + 1) * channelBytes);
        decodeWords(channels + ch * channelBytes, ch, words);
        for (int k = 0; k < cellCount; ++k)
            w[k] = words[k] * adcVoltsPerCount;
        int b, e;
        findPulse(ch, w, &b, &e, n == 0 ? 0 : result.begin[ref]);
        if (b < 0) {
            if (n == 0)
                return;
            continue;
        }
        const bool fall = m_edgeFall[ch];
        double v = fall ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
        double sum = 0.0;
        for (int k = b; k <= e; ++k) {
            sum += w[k];
            if (fall ? w[k] < v : w[k] > v)
                v = w[k];
        }
        result.begin[ch] = b;
        result.end[ch] = e;
        result.voltage[ch] = v;
        result.charge[ch] = sum / chargeResistance * m_samplingInterval;
    }
    const int bref = result.begin[ref];
    for (int ch = 0; ch < channelCount; ++ch) {
        if (result.begin[ch] < 0)
            continue;
        result.timeSamples[ch] = result.begin[ch] - bref;
        result.time[ch] = double(result.timeSamples[ch]) * m_samplingInterval;
    }
}
