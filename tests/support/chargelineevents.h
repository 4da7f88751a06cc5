#ifndef CHARGELINEEVENTS_H
#define CHARGELINEEVENTS_H

#include <QByteArray>
#include <QtGlobal>

// Events a physicist recognises, for the emulator: every channel carries one
// rising pulse whose charge is drawn from a known spectrum, two Gaussian
// lines over a falling exponential background, on a noisy baseline. The
// event arrives at a random place in the window; channel c's pulse follows
// channel 0's by c * channelDelayNs, so channel 0 is the natural reference.
// Pulses are Gaussian in time, so the analysis's sum over the samples at or
// above its threshold is their charge less the two tails below it (2.4 %
// of an 8 pC pulse for 5 mV), whatever the sampling interval.
// Event n of one seed is always the same event: runs repeat.
class ChargeLineEvents
{
public:
    struct Line
    {
        double chargePc;
        double sigmaPc;
        double fraction; // of all pulses
    };
    static constexpr Line lowLine { 8.0, 0.8, 0.5 };
    static constexpr Line highLine { 20.0, 1.5, 0.25 };
    // The rest of the pulses: exp(-q / backgroundScalePc), from 0 up to
    // backgroundMaxPc.
    static constexpr double backgroundScalePc = 15.0;
    // The largest pulse stays below the analysis's voltage limit.
    static constexpr double backgroundMaxPc = 30.0;

    static constexpr double pulseSigmaNs = 2.5;
    static constexpr double channelDelayNs = 6.0;
    static constexpr double noiseMv = 0.5; // standard deviation of the baseline
    static constexpr qint16 baselineCounts = -200;
    // Channel 0's pulse peaks anywhere in the analysed window (995 samples)
    // that leaves every channel's pulse this far from its ends. Spread over
    // most of the window, the pulses add about the same to every sample
    // position on average, so a calibration file made from these events
    // shifts the charges little (by about a tenth of a pC).
    static constexpr double marginNs = 4 * pulseSigmaNs;

    // The record of event `event`, sampled every sampleNs nanoseconds
    // (1, 0.5, 0.3 or 0.2 for the four sampling rates); the stream's start
    // pattern as header.
    static QByteArray record(quint32 seed, quint32 event, double sampleNs = 1.0);
    // The sampling interval the rate bits of register 20 select.
    static double sampleNsForRateIndex(int index);
    // Peak height in volts of a pulse of this charge (coulombs).
    static double amplitudeForCharge(double coulombs);
};

#endif // CHARGELINEEVENTS_H
