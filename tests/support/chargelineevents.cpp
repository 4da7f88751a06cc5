/*
 * Builds repeatable synthetic event records. Each (seed, event) pair seeds its own generator.
 * Noise is laid over the baseline of every channel, then each channel gets one Gaussian pulse. A
 * pulse's charge is drawn either from one of two Gaussian lines or from an exponential background
 * cut at its top. Gaussian supplies normal numbers from that generator, and drawChargePc picks the
 * spectrum component by cumulative fraction. record() converts charge to a peak height and places
 * the pulses, with a delay per channel, through EventRecordBuilder.
 */
#include "chargelineevents.h"

#include "eventrecordbuilder.h"

#include <QRandomGenerator>

#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;
// Charge is turned into volts as if the pulse were seen across 50 ohms.
constexpr double ohms = 50.0;
constexpr int analysedSamples = 995;

// Standard normal numbers by Box-Muller, both of each pair used: the same
// numbers on every platform, unlike the standard library's distributions.
class Gaussian
{
public:
    explicit Gaussian(QRandomGenerator &rng) : m_rng(rng) { }
    double operator()()
    {
        // The second value of each Box-Muller pair is returned on the next call, which keeps the
        // sequence for a given seed fixed.
        if (m_hasSpare) {
            m_hasSpare = false;
            return m_spare;
        }
        const double radius = std::sqrt(-2.0 * std::log(1.0 - m_rng.generateDouble())); // log of (0, 1]
        const double angle = 2.0 * pi * m_rng.generateDouble();
        m_spare = radius * std::sin(angle);
        m_hasSpare = true;
        return radius * std::cos(angle);
    }

private:
    QRandomGenerator &m_rng;
    double m_spare = 0.0;
    bool m_hasSpare = false;
};

// The fractions add up cumulatively: a pick below 0.5 gives the low line, one below 0.75 gives the
// high line, and the rest falls to the background.
double drawChargePc(QRandomGenerator &rng, Gaussian &gaussian)
{
    const double pick = rng.generateDouble();
    const ChargeLineEvents::Line lines[] = { ChargeLineEvents::lowLine, ChargeLineEvents::highLine };
    double below = 0.0;
    for (const ChargeLineEvents::Line &line : lines) {
        below += line.fraction;
        if (pick < below)
            return line.chargePc + line.sigmaPc * gaussian();
    }
    // The exponential, cut at its upper end.
    const double top = 1.0 - std::exp(-ChargeLineEvents::backgroundMaxPc / ChargeLineEvents::backgroundScalePc);
    // Inverse of the truncated exponential's distribution: top = 1 - e^-2 ≈ 0.865, so q = -15·ln(1
    // - u·top) stays in [0, 30) pC.
    return -ChargeLineEvents::backgroundScalePc * std::log(1.0 - rng.generateDouble() * top);
}

} // namespace

double ChargeLineEvents::amplitudeForCharge(double coulombs)
{
    // A Gaussian pulse of peak V and width σ carries charge V·σ·√(2π)/R, which gives V from Q. For
    // example, 8 pC at σ 2.5 ns gives about 0.064 V.
    return coulombs * ohms / (pulseSigmaNs * 1e-9 * std::sqrt(2.0 * pi));
}

double ChargeLineEvents::sampleNsForRateIndex(int index)
{
    // Only the low two bits count, and 0 selects 1 ns.
    switch (index & 3) {
    case 1:
        return 0.5;
    case 2:
        return 0.3;
    case 3:
        return 0.2;
    default:
        return 1.0;
    }
}

QByteArray ChargeLineEvents::record(quint32 seed, quint32 event, double sampleNs)
{
    // Seeding with both words gives each event its own stream, so event n is the same whichever
    // events were made before it.
    const quint32 seeds[] = { seed, event };
    QRandomGenerator rng(seeds, 2);
    Gaussian gaussian(rng);
    EventRecordBuilder builder(baselineCounts);
    builder.setStopCells(int(rng.bounded(EventRecordBuilder::cellCount)));
    const double noiseCounts = noiseMv * 1e-3 / EventRecordBuilder::voltsPerCount;
    for (int ch = 0; ch < EventRecordBuilder::channelCount; ++ch) {
        for (int i = 1; i < EventRecordBuilder::cellCount; ++i)
            builder.setSample(ch, i, qint16(std::lround(baselineCounts + noiseCounts * gaussian())));
    }
    // The latest peak for channel 0 that still leaves the last channel's delayed pulse marginNs
    // before the end of the 995-sample window.
    const double lastPeakNs
        = analysedSamples * sampleNs - marginNs - (EventRecordBuilder::channelCount - 1) * channelDelayNs;
    const double peakNs = marginNs + (lastPeakNs - marginNs) * rng.generateDouble();
    for (int ch = 0; ch < EventRecordBuilder::channelCount; ++ch) {
        const double charge = drawChargePc(rng, gaussian) * 1e-12;
        const double counts = amplitudeForCharge(charge) / EventRecordBuilder::voltsPerCount;
        // Time and width are converted from ns into sample units; at 0.2 ns a σ of 2.5 ns spans
        // 12.5 samples.
        builder.addGaussianPulse(ch, (peakNs + ch * channelDelayNs) / sampleNs, pulseSigmaNs / sampleNs,
                                 int(std::lround(counts)));
    }
    return builder.record();
}
