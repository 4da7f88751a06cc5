// Time of one repaint of the multi-series graph: 8 series of 4096 bins, per
// combination mode and drawing style. Reported in ms per paint.
#include "multivectorgraphwidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

// Re-exports the protected paint, so the benchmark draws into an image without a paint event, and
// makes m_maxX public.
class BenchGraph : public MultiVectorGraphWidget
{
public:
    using MultiVectorGraphWidget::paint;
    using XYGraphWidget::m_maxX;
};

// Histogram-like series: a few peaks on a falling background, with runs of
// empty bins in the tail, as a charge spectrum looks.
QList<double> spectrum(int bins, int seed)
{
    QList<double> v(bins);
    // Each series seeds its own linear congruential state, so the eight series differ yet repeat
    // on every run; unsigned arithmetic wraps modulo 2^32.
    unsigned int state = 12345u + 977u * static_cast<unsigned int>(seed);
    for (int i = 0; i < bins; ++i) {
        state = state * 1664525u + 1013904223u;
        const double noise = (state >> 16) % 100 / 100.0;
        double y = 500 * std::exp(-i / 800.0);
        for (int p = 1; p <= 3; ++p) {
            // Three Gaussian peaks of sigma 20 at 700p + 40 * seed with heights 300/p; for seed 2
            // they sit at 780, 1480 and 2180.
            const double c = 700.0 * p + 40 * seed;
            y += 300.0 / p * std::exp(-0.5 * (i - c) * (i - c) / 400.0);
        }
        // Beyond bin 3500 about a third of the bins are forced to zero, giving the empty runs of a
        // spectrum tail.
        v[i] = i > 3500 && (state >> 8) % 3 == 0 ? 0.0 : std::floor(y + 10 * noise);
    }
    return v;
}

void BM_RepaintEightSeries(benchmark::State &state)
{
    // range(0) is the AddType index 0..3 and range(1) the style 0..2, labelled by the tables at
    // the end.
    const auto mode = static_cast<MultiVectorGraphWidget::AddType>(state.range(0));
    const int style = static_cast<int>(state.range(1));

    BenchGraph graph;
    graph.resize(1200, 800);
    graph.init("bin", "count", 4096, 1000, true, true);
    for (int s = 0; s < 8; ++s) {
        const QList<double> values = spectrum(4096, s);
        double max = 0;
        for (double v : values)
            max = std::max(max, v);
        graph.setData(s, values, max);
    }
    graph.setAddType(mode);
    // Styles are chosen through the widget's own actions: 1 checks Column Chart, 2 unchecks
    // Connect Points, 0 keeps the defaults.
    for (QAction *action : graph.actions()) {
        if (style == 1 && action->text() == QLatin1String("Column Chart"))
            action->setChecked(true);
        if (style == 2 && action->text() == QLatin1String("Connect Points"))
            action->setChecked(false);
    }

    QImage image(graph.size(), QImage::Format_RGB32);
    // A fresh painter each iteration; DoNotOptimize keeps the drawn pixels from being treated as
    // unused.
    for (auto _ : state) {
        QPainter painter(&image);
        graph.paint(painter, nullptr);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    static const char *modes[] = { "separate", "group sums", "channel sums", "all" };
    static const char *styles[] = { "lines", "columns", "crosses" };
    state.SetLabel(std::string(modes[state.range(0)]) + ", " + styles[style]);
}

BENCHMARK(BM_RepaintEightSeries)->ArgsProduct({ { 0, 1, 2, 3 }, { 0, 1, 2 } })->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Offscreen is chosen unless the environment names a platform, and it must be set before
    // QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
