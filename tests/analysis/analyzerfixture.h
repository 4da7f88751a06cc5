#ifndef ANALYZERFIXTURE_H
#define ANALYZERFIXTURE_H

#include "analysisbinning.h"
#include "analyzer.h"
#include "paramskeys.h"
#include "peakbinparams.h"

#include <memory>

// The binning most analysis tests use: rising pulses over 0.01 V on every
// channel, reference 0; charge -100..100 pC by 1 pC, voltage -100..100 mV by
// 1 mV, time 0..100 intervals by 10.
inline PeakBinParams analyzerTestParams()
{
    PeakBinParams p = wideAnalysisBinning();
    p.referenceChannel = 0;
    for (int ch = 0; ch < 8; ++ch) {
        p.threshold[ch] = 0.01;
        p.edgeFall[ch] = false;
    }
    p.peakArea = paramsKeys::leadingEdge;
    return p;
}

// A prepared analyser sampling every dt seconds; nullptr when prepare fails.
inline std::unique_ptr<Analyzer> makeTestAnalyzer(const PeakBinParams &p, double dt)
{
    auto a = std::make_unique<Analyzer>();
    a->setSamplingInterval(dt);
    a->setAnalysisParams(p);
    if (!a->prepare(true, true))
        return nullptr;
    return a;
}

#endif // ANALYZERFIXTURE_H
