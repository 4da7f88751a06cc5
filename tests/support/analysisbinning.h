#ifndef ANALYSISBINNING_H
#define ANALYSISBINNING_H

#include "peakbinparams.h"

// Charge -100 .. 100 pC by 1 pC, voltage -100 .. 100 mV by 1 mV, time
// 0 .. 100 sampling intervals by 10: room for every pulse the tests make.
inline PeakBinParams wideAnalysisBinning()
{
    PeakBinParams p;
    p.chargeMin = -1e-10;
    p.chargeMax = 1e-10;
    p.chargeWidth = 1e-12;
    p.voltageMin = -0.1;
    p.voltageMax = 0.1;
    p.voltageWidth = 0.001;
    p.timeMin = 0;
    p.timeMax = 100;
    p.timeWidth = 10;
    return p;
}

#endif // ANALYSISBINNING_H
