#ifndef EVENTRECORDBUILDER_H
#define EVENTRECORDBUILDER_H

#include <QByteArray>
#include <QRandomGenerator>

#include <QList>
#include <QtGlobal>
#include <cmath>

// Builds digitizer event records for tests and the emulator: a 4-byte header,
// then per channel 1024 big-endian 16-bit words, word 0 the stop cell and
// words 1 ... 1023 the samples in ADC counts. Pulses add onto what is there,
// saturating at the 16-bit limits.
class EventRecordBuilder
{
public:
    static constexpr int channelCount = 8;
    static constexpr int cellCount = 1024;
    static constexpr int headerSize = 4;
    static constexpr int recordSize = headerSize + channelCount * cellCount * 2; // 16388
    static constexpr int blockSize = 32772;
    static constexpr double voltsPerCount = 6.2e-5;

    // Every sample of every channel starts at baseline, every stop cell at 0,
    // the header is the stream's start pattern 0x55 0x55 0xAA 0xAA.
    explicit EventRecordBuilder(qint16 baseline = 0);

    static qint16 countsForVolts(double volts);
    // Volts of a decoded count, as the analyser computes them.
    static double voltsForCounts(int counts) { return counts * voltsPerCount; }

    EventRecordBuilder &setHeader(const QByteArray &header);
    EventRecordBuilder &setStopCell(int channel, int cell);
    EventRecordBuilder &setStopCells(int cell);
    // Sets samples 1 ... 1023 of the channel (all channels with channel -1).
    EventRecordBuilder &setBaseline(int channel, qint16 counts);
    EventRecordBuilder &setSample(int channel, int index, qint16 counts);
    EventRecordBuilder &setSamples(int channel, int firstIndex, const QList<qint16> &counts);

    // Pulse shapes; a negative height gives a falling pulse.
    EventRecordBuilder &addSquarePulse(int channel, int first, int last, int height);
    EventRecordBuilder &addTrianglePulse(int channel, int first, int peak, int last, int height);
    EventRecordBuilder &addGaussianPulse(int channel, double center, double sigma, int height);
    // Linear rise over riseSamples from start, then exponential decay.
    EventRecordBuilder &addExponentialPulse(int channel, int start, int height, double riseSamples,
                                            double decaySamples);
    // Deterministic noise of at most +-amplitude counts on samples 1 ... 1023.
    EventRecordBuilder &addNoise(int channel, int amplitude, quint32 seed);

    qint16 word(int channel, int index) const;
    QByteArray record() const;
    operator QByteArray() const { return record(); }
    // The record followed by the block's 16384 trailing bytes.
    QByteArray block(const QByteArray &trailer = QByteArray()) const;

private:
    void add(int channel, int index, double counts);

    QByteArray m_header;
    QList<qint16> m_words; // channelCount * cellCount
};

// A noisy record: on every channel a pedestal, noise of up to 6 counts and
// a rising pulse of up to maxHeight counts with a fast rise and a random
// decay, at a random place. Some pulses stay below any useful threshold.
inline QByteArray noisyPulseRecord(QRandomGenerator &rng, int maxHeight = 1500)
{
    EventRecordBuilder b(0);
    for (int ch = 0; ch < EventRecordBuilder::channelCount; ++ch) {
        b.setStopCell(ch, int(rng.bounded(1024)));
        const int pedestal = int(rng.bounded(-200, 200));
        const int at = 100 + int(rng.bounded(300));
        const int height = int(rng.bounded(maxHeight));
        const double decay = 3.0 + rng.bounded(30);
        for (int k = 1; k < EventRecordBuilder::cellCount; ++k) {
            const double shape = k < at ? 0.0 : height * std::exp(-(k - at) / decay);
            b.setSample(ch, k, qint16(pedestal + int(rng.bounded(-6, 7)) + int(shape)));
        }
    }
    return b;
}

#endif // EVENTRECORDBUILDER_H
