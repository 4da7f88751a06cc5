/*
 * Times one peak search over a fixed, seeded 4096-bin spectrum at thresholds of 2, 5 and 20
 * percent of its highest bin, reporting the Gaussians found and bins searched per second.
 */
#include "peaksearch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {
// A 4096-bin histogram: Poisson-like counts of several Gaussian peaks on a
// falling background, as a charge spectrum looks.
QList<double> histogram()
{
    std::mt19937 rng(12345);
    QList<double> y(4096, 0.0);
    const struct
    {
        double N, c, s;
    } peaks[] = { { 4000, 300, 12 }, { 2500, 900, 20 }, { 1800, 1500, 25 }, { 900, 2100, 30 },
                  { 600, 2700, 35 }, { 300, 3300, 40 }, { 150, 3800, 30 } };
    for (int i = 0; i < 4096; ++i) {
        double mean = 50 * std::exp(-i / 800.0);
        for (const auto &p : peaks)
            mean += p.N * std::exp(-(i - p.c) * (i - p.c) / (2 * p.s * p.s));
        // The Poisson mean must be positive, so a non-positive mean is replaced by a tiny one that
        // yields zero counts.
        std::poisson_distribution<int> counts(mean > 0 ? mean : 1e-9);
        y[i] = counts(rng);
    }
    return y;
}
} // namespace

static void BM_PeakSearchExec(benchmark::State &state)
{
    const QList<double> y = histogram();
    double maxY = 0;
    for (double v : y)
        maxY = std::max(maxY, v);
    // The graphs turn the dialog's percentage into an absolute threshold.
    const double threshold = maxY * double(state.range(0)) / 100.0;
    std::size_t found = 0;
    for (auto _ : state) {
        // A new search over the whole range every iteration, so construction is timed along with
        // exec.
        PeakSearch search(y, 0, int(y.size()), threshold, 15, true);
        const QList<PeakSearch::Gaussian> peaks = search.exec();
        found = std::size_t(peaks.size());
        benchmark::DoNotOptimize(peaks.constData());
    }
    state.counters["peaks"] = double(found);
    // Iteration-invariant rate: 4096 bins times the iterations, divided by the elapsed time.
    state.counters["bins/s"]
        = benchmark::Counter(double(y.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PeakSearchExec)->Arg(2)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
