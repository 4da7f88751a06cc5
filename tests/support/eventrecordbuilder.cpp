/*
 * Keeps a record as a header and one flat list of 8 × 1024 signed words, where channel ch occupies
 * indices ch*1024 ... ch*1024+1023 with its stop cell first. Setters replace words, while the
 * pulse and noise methods sum into samples 1 ... 1023 through add(), which rounds and clamps.
 * record() and block() write the list out big-endian behind the header. Channels or indices
 * outside the record are ignored, so a shape that runs past the edge is clipped.
 */
#include "eventrecordbuilder.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool validChannel(int channel)
{
    return channel >= 0 && channel < EventRecordBuilder::channelCount;
}

bool validSample(int index)
{
    return index >= 1 && index < EventRecordBuilder::cellCount;
}

// Rounds to the nearest count, then saturates: 40000.4 gives 32767, and -0.5 rounds away from zero
// to -1.
qint16 clampCounts(double value)
{
    const double limited = std::clamp(std::round(value), double(std::numeric_limits<qint16>::min()),
                                      double(std::numeric_limits<qint16>::max()));
    return qint16(limited);
}

} // namespace

EventRecordBuilder::EventRecordBuilder(qint16 baseline)
    : m_header(QByteArray::fromHex("5555AAAA")), m_words(channelCount * cellCount, baseline)
{
    setStopCells(0);
}

// At 62 µV per count, 0.1 V gives 1612.9, which is stored as 1613.
qint16 EventRecordBuilder::countsForVolts(double volts)
{
    return clampCounts(volts / voltsPerCount);
}

EventRecordBuilder &EventRecordBuilder::setHeader(const QByteArray &header)
{
    // Cuts or zero-pads the header to exactly four bytes, so record() can copy it into the first
    // four bytes unchecked.
    m_header = header.left(headerSize);
    m_header.resize(headerSize, '\0');
    return *this;
}

EventRecordBuilder &EventRecordBuilder::setStopCell(int channel, int cell)
{
    if (validChannel(channel))
        m_words[channel * cellCount] = qint16(cell);
    return *this;
}

EventRecordBuilder &EventRecordBuilder::setStopCells(int cell)
{
    for (int ch = 0; ch < channelCount; ++ch)
        setStopCell(ch, cell);
    return *this;
}

EventRecordBuilder &EventRecordBuilder::setBaseline(int channel, qint16 counts)
{
    for (int ch = 0; ch < channelCount; ++ch) {
        // A channel of 0 or more selects only that channel, and a negative one fills all eight; a
        // channel of 8 or more matches none. Word 0, the stop cell, is left alone.
        if (channel >= 0 && ch != channel)
            continue;
        std::fill(m_words.begin() + ch * cellCount + 1, m_words.begin() + (ch + 1) * cellCount, counts);
    }
    return *this;
}

EventRecordBuilder &EventRecordBuilder::setSample(int channel, int index, qint16 counts)
{
    if (validChannel(channel) && validSample(index))
        m_words[channel * cellCount + index] = counts;
    return *this;
}

EventRecordBuilder &EventRecordBuilder::setSamples(int channel, int firstIndex, const QList<qint16> &counts)
{
    for (int i = 0; i < counts.size(); ++i)
        setSample(channel, firstIndex + i, counts.at(i));
    return *this;
}

void EventRecordBuilder::add(int channel, int index, double counts)
{
    if (!validChannel(channel) || !validSample(index))
        return;
    qint16 &word = m_words[channel * cellCount + index];
    word = clampCounts(double(word) + counts);
}

EventRecordBuilder &EventRecordBuilder::addSquarePulse(int channel, int first, int last, int height)
{
    // The range is clipped to samples 1 ... 1023, so word 0 is never touched.
    for (int i = std::max(first, 1); i <= std::min(last, cellCount - 1); ++i)
        add(channel, i, height);
    return *this;
}

EventRecordBuilder &EventRecordBuilder::addTrianglePulse(int channel, int first, int peak, int last,
                                                         int height)
{
    for (int i = std::max(first, 1); i <= std::min(last, cellCount - 1); ++i) {
        double fraction = 1.0;
        // Example: first 10, peak 12, last 16, height 300 gives samples 10, 11, 12 values of 100,
        // 200, 300 and samples 13 ... 16 values of 240, 180, 120, 60.
        if (i < peak)
            fraction = double(i - first + 1) / double(peak - first + 1);
        else if (i > peak)
            fraction = double(last - i + 1) / double(last - peak + 1);
        add(channel, i, height * fraction);
    }
    return *this;
}

EventRecordBuilder &EventRecordBuilder::addGaussianPulse(int channel, double center, double sigma, int height)
{
    if (sigma <= 0.0)
        return *this;
    for (int i = 1; i < cellCount; ++i) {
        const double x = (i - center) / sigma;
        // Beyond six sigma the factor is under 1.6e-8 of the height, so those samples are skipped.
        if (std::abs(x) <= 6.0)
            add(channel, i, height * std::exp(-0.5 * x * x));
    }
    return *this;
}

EventRecordBuilder &EventRecordBuilder::addExponentialPulse(int channel, int start, int height,
                                                            double riseSamples, double decaySamples)
{
    const double rise = std::max(riseSamples, 1.0);
    const double decay = std::max(decaySamples, 0.1);
    for (int i = std::max(start, 1); i < cellCount; ++i) {
        const double t = i - start;
        // With rise 3, t = 0, 1, 2 give 1/4, 2/4, 3/4 of the height, and t = 3 gives the full
        // height, where the decay starts.
        const double shape = t < rise ? (t + 1.0) / (rise + 1.0) : std::exp(-(t - rise) / decay);
        add(channel, i, height * shape);
    }
    return *this;
}

EventRecordBuilder &EventRecordBuilder::addNoise(int channel, int amplitude, quint32 seed)
{
    if (amplitude <= 0)
        return *this;
    // A given seed always yields the same noise. bounded(2a+1) - a spans -a ... +a, which is -6
    // ... 6 for amplitude 6.
    QRandomGenerator random(seed);
    for (int i = 1; i < cellCount; ++i)
        add(channel, i, random.bounded(2 * amplitude + 1) - amplitude);
    return *this;
}

qint16 EventRecordBuilder::word(int channel, int index) const
{
    // Unlike the setters, this also reads word 0, and it returns 0 for any position outside the
    // record.
    if (!validChannel(channel) || index < 0 || index >= cellCount)
        return 0;
    return m_words.at(channel * cellCount + index);
}

QByteArray EventRecordBuilder::record() const
{
    QByteArray out(recordSize, '\0');
    std::copy(m_header.cbegin(), m_header.cend(), out.begin());
    char *p = out.data() + headerSize;
    // Each word is written high byte first, and the cast keeps two's complement, so -2 becomes
    // 0xFF 0xFE.
    for (qint16 word : m_words) {
        *p++ = char(quint16(word) >> 8);
        *p++ = char(quint16(word) & 0xFF);
    }
    return out;
}

QByteArray EventRecordBuilder::block(const QByteArray &trailer) const
{
    QByteArray out = record();
    // The trailer fills the 16384 bytes after the record; a longer trailer is cut and a shorter
    // one is padded with zeros.
    out.append(trailer.left(blockSize - recordSize));
    out.resize(blockSize, '\0');
    return out;
}
