#ifndef EVENTBUILDER_H
#define EVENTBUILDER_H

#include <QByteArray>
#include <QRandomGenerator>
#include <QtGlobal>

#include <cmath>

// Builds event records for the analysis tests: a 4-byte header, then per
// channel 1024 big-endian 16-bit words, word 0 the stop cell, words 1..995
// the samples.
class EventBuilder
{
public:
    static constexpr int channels = 8;
    static constexpr int words = 1024;
    static constexpr int size = 4 + channels * words * 2;

    // Every sample word of every channel set to level, stop cells 0.
    explicit EventBuilder(int level = 0) : m_data(size, '\0')
    {
        m_data[0] = char(0x55);
        m_data[1] = char(0x55);
        m_data[2] = char(0xAA);
        m_data[3] = char(0xAA);
        for (int ch = 0; ch < channels; ++ch)
            fill(ch, level);
    }

    EventBuilder &setWord(int ch, int k, int value)
    {
        const quint16 v = quint16(qint16(value));
        const int at = 4 + ch * words * 2 + k * 2;
        m_data[at] = char(v >> 8);
        m_data[at + 1] = char(v & 0xFF);
        return *this;
    }
    int word(int ch, int k) const
    {
        const int at = 4 + ch * words * 2 + k * 2;
        return qint16(quint16((uchar(m_data[at]) << 8) | uchar(m_data[at + 1])));
    }
    EventBuilder &setStop(int ch, int stop) { return setWord(ch, 0, stop); }
    // Words 1..1023 of a channel (word 0, the stop cell, stays).
    EventBuilder &fill(int ch, int level)
    {
        for (int k = 1; k < words; ++k)
            setWord(ch, k, level);
        return *this;
    }
    // A flat-topped pulse: samples first..last move by height from the level
    // they hold (negative heights make a falling pulse).
    EventBuilder &addBox(int ch, int first, int last, int height)
    {
        for (int k = first; k <= last; ++k)
            setWord(ch, k, word(ch, k) + height);
        return *this;
    }
    // A triangular pulse rising from first to peak and falling to last.
    EventBuilder &addTriangle(int ch, int first, int peak, int last, int height)
    {
        for (int k = first; k <= last; ++k) {
            double f = k <= peak ? double(k - first + 1) / (peak - first + 1)
                                 : double(last - k + 1) / (last - peak + 1);
            setWord(ch, k, word(ch, k) + int(std::lround(f * height)));
        }
        return *this;
    }
    // Explicit samples starting at word first.
    EventBuilder &setSamples(int ch, int first, std::initializer_list<int> values)
    {
        int k = first;
        for (int v : values)
            setWord(ch, k++, v);
        return *this;
    }

    QByteArray bytes() const { return m_data; }
    operator QByteArray() const { return m_data; }

private:
    QByteArray m_data;
};

// A noisy record: on every channel a pedestal, noise of up to 6 counts and
// a rising pulse of up to maxHeight counts with a fast rise and a random
// decay, at a random place. Some pulses stay below any useful threshold.
inline QByteArray noisyPulseRecord(QRandomGenerator &rng, int maxHeight = 1500)
{
    EventBuilder b(0);
    for (int ch = 0; ch < EventBuilder::channels; ++ch) {
        b.setStop(ch, int(rng.bounded(1024)));
        const int pedestal = int(rng.bounded(-200, 200));
        const int at = 100 + int(rng.bounded(300));
        const int height = int(rng.bounded(maxHeight));
        const double decay = 3.0 + rng.bounded(30);
        for (int k = 1; k < EventBuilder::words; ++k) {
            const double shape = k < at ? 0.0 : height * std::exp(-(k - at) / decay);
            b.setWord(ch, k, pedestal + int(rng.bounded(-6, 7)) + int(shape));
        }
    }
    return b;
}

// Volts of a decoded count, as the analyser computes them.
inline double countVolts(int count)
{
    return count * 6.2e-5;
}

#endif // EVENTBUILDER_H
