#ifndef PULSEEXTRACTOR_H
#define PULSEEXTRACTOR_H

#include "calibrationtable.h"
#include "digitizergeometry.h"

#include <QtGlobal>

#include <vector>

// Volts per ADC count of the digitizer.
const double adcVoltsPerCount = 6.2e-5;

// The per-event arithmetic of the analyser on plain memory: decoding a
// channel of an event record (calibration, most-frequent-value baseline),
// finding its pulse and reducing it to charge, peak voltage and time.
//
// Settings are written only while no event is analysed; the const members
// keep every working value local to the call and may run in several threads
// at once. Nothing here allocates, locks or compares strings: the analysis
// runs once per event in the thread that receives the events.
class PulseExtractor
{
public:
    enum class PeakArea { LeadingEdge, Baseline, Cfd };

    // Per-channel outcome of one record. A channel without a pulse has
    // begin = end = -1 and NaN charge, voltage and time.
    struct Result
    {
        double charge[channelCount];
        double voltage[channelCount];
        double time[channelCount];
        int begin[channelCount];
        int end[channelCount];
        // Whole sampling intervals between the channel's begin and the
        // reference channel's; meaningful only where begin >= 0.
        int timeSamples[channelCount];
    };

    PulseExtractor();

    void setSamplingInterval(double seconds) { m_samplingInterval = seconds; }
    double samplingInterval() const { return m_samplingInterval; }
    void setThreshold(int ch, double volts);
    void setEdgeFall(int ch, bool fall);
    void setReferenceChannel(int ch) { m_referenceChannel = ch; }
    void setPeakArea(PeakArea area) { m_peakArea = area; }
    void setCfd(int delay, double rate);

    // Takes a copy of the table's offsets, subtracted from every analysed
    // sample from now on; null for none.
    void setCalibration(const CalibrationTable *table);
    bool isCalibrated() const { return m_calibrated; }

    // True when size bytes hold a whole event record.
    static bool isRecord(qsizetype size) { return size >= eventRecordSize; }

    // out[0..1023]: channel ch calibrated and baseline-subtracted. A record
    // shorter than eventRecordSize decodes as all zeros.
    void decodeChannel(const char *record, qsizetype size, int ch, qint16 *out) const;
    // out[0..1023] in volts.
    void waveform(const char *record, qsizetype size, int ch, double *out) const;
    // Pulse range of channel ch in wave at or after sample start, or -1, -1.
    void findPulse(int ch, const double *wave, int *begin, int *end, int start) const;
    // Charge, voltage and time of all channels. A short record has no pulse.
    void analyze(const char *record, qsizetype size, Result &result) const;

    // Room csvLine needs: the longest line and the tail its whole-entry
    // copies may write past the end.
    static constexpr qsizetype csvLineCapacity = channelCount * cellCount * 9 + 16;
    // One line of the event export into out (csvLineCapacity bytes): the
    // decoded values of channels 0 to 7, as ADC counts or as millivolts in
    // printf's %g, separated by commas and ended by a line feed. Its length;
    // 0 for a short record.
    qsizetype csvLine(const char *record, qsizetype size, bool voltage, char *out) const;

private:
    template<bool Fall> void findPulseT(int ch, const double *wave, int *begin, int *end, int start) const;
    void decodeWords(const uchar *words, int ch, qint16 *out) const;

    double m_samplingInterval = 1.0;
    double m_threshold[channelCount];
    bool m_edgeFall[channelCount];
    int m_referenceChannel = 0;
    PeakArea m_peakArea = PeakArea::LeadingEdge;
    int m_cfdDelay = 3;
    double m_cfdRate = 0.5;
    bool m_calibrated = false;
    bool m_moderateOffsets[channelCount] = {};
    // channelCount x cellCount each, allocated once.
    std::vector<double> m_cellOffsets;
    std::vector<double> m_sampleOffsets;
};

#endif // PULSEEXTRACTOR_H
