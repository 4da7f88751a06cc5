#ifndef BENCHANALYSISPARAMS_H
#define BENCHANALYSISPARAMS_H

#include "peakbinparams.h"
#include "sharedobjects.h"

// Analysis parameters that suit the benchmarks' generated events: falling
// pulses of up to a few hundred millivolts on every channel.
inline PeakBinParams benchAnalysisParams()
{
    PeakBinParams params;
    params.chargeMin = -2e-10;
    params.chargeMax = 1e-11;
    params.chargeWidth = 1e-12;
    params.voltageMin = -0.2;
    params.voltageMax = 0.01;
    params.voltageWidth = 0.001;
    params.timeMin = 0;
    params.timeMax = 200;
    params.timeWidth = 2;
    params.referenceChannel = 0;
    for (int ch = 0; ch < channelCount; ++ch) {
        params.threshold[ch] = -0.005;
        params.edgeFall[ch] = true;
    }
    params.cfdDelay = 3;
    params.cfdRate = 0.5;
    return params;
}

#endif // BENCHANALYSISPARAMS_H
