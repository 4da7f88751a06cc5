#ifndef PEAKBINPARAMS_H
#define PEAKBINPARAMS_H

#include "digitizergeometry.h"

#include <QString>

class QJsonObject;

// What the analyser needs to turn an event into histogram entries. Charges
// in C, voltages in V, times in whole sampling intervals.
class PeakBinParams
{
public:
    PeakBinParams();
    PeakBinParams(const PeakBinParams &other) = default;
    PeakBinParams &operator=(const PeakBinParams &other) = default;

    // Exact comparison of every field; a NaN never equals.
    bool operator==(const PeakBinParams &other) const;
    bool operator!=(const PeakBinParams &other) const { return !(*this == other); }

    // Sets the fifteen analysis keys in object, leaving its other keys alone.
    void toJson(QJsonObject &object) const;
    // Reads the analysis keys. Strict (clamp false): a range edge beyond its
    // limit fails the read. Clamping: such an edge is moved onto the limit.
    // In both modes a record that fails isValid fails the read. On false the
    // record keeps all its previous values.
    bool fromJson(const QJsonObject &object, bool clamp);

    // Whether the values can bin and index safely: finite numbers, widths
    // above 0, min below max, at most paramsKeys::maxBinCount bins per axis,
    // a reference channel 0 to 7 and a CFD delay within the dialog's range.
    bool isValid() const;

    double chargeMin = -1e-10;
    double chargeMax = 1e-10;
    double chargeWidth = 1e-12;
    double voltageMin = -0.1;
    double voltageMax = 0.1;
    double voltageWidth = 0.001;
    int timeMin = 0;
    int timeMax = 1000; // above what a file may hold (994): kept for the dialog's first showing
    int timeWidth = 10;
    int referenceChannel = 0;
    double threshold[channelCount]; // V
    bool edgeFall[channelCount]; // true for negative-going pulses
    QString peakArea; // one of paramsKeys::leadingEdge, baseline, cfd
    int cfdDelay = 3; // sampling intervals
    double cfdRate = 0.5; // fraction
};

#endif // PEAKBINPARAMS_H
