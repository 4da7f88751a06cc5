#include "xy2dgraphwidget.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// Reaches the protected full paint, as the widget's paint event runs it.
class MapUnderTest : public XY2DGraphWidget
{
public:
    using XYGraphWidget::paint;
};

// A map of n x n cells that looks like a 2-D histogram: a broad peak on a
// sparse background, a third of the cells empty. Counts are whole numbers
// unless fractional values are asked for (scaled or averaged data).
std::unique_ptr<MapUnderTest> makeMap(int n, bool logZ, bool fractional)
{
    auto map = std::make_unique<MapUnderTest>();
    map->resize(1000, 800);
    map->init("X", "Y", n, n, true, true);
    for (int r = 0; r < n; ++r) {
        QList<double> row(n);
        double rowMax = 0;
        for (int c = 0; c < n; ++c) {
            const double dx = (c - 0.4 * n) / (0.15 * n), dy = (r - 0.6 * n) / (0.2 * n);
            const double peak = 1000 * std::exp(-0.5 * (dx * dx + dy * dy)) + (c + r) % 5;
            const double v = (c * 7 + r * 13) % 3 == 0 ? 0 : (fractional ? peak + 0.25 : std::round(peak));
            row[c] = v;
            rowMax = std::max(rowMax, v);
        }
        map->setData(r, row, rowMax, r == n - 1);
    }
    if (logZ)
        QMetaObject::invokeMethod(map.get(), "onLogScale", Q_ARG(bool, true));
    return map;
}

// One full repaint of the widget (axes, grid, cells) into an image of its
// size, as the buffered paint path does.
void repaint(benchmark::State &state, bool logZ, bool fractional)
{
    const int n = static_cast<int>(state.range(0));
    auto map = makeMap(n, logZ, fractional);
    QImage target(map->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        map->paint(painter, nullptr);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["cells"] = double(n) * n;
}

} // namespace

static void BM_MapRepaintLinear(benchmark::State &state)
{
    repaint(state, false, false);
}
BENCHMARK(BM_MapRepaintLinear)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

static void BM_MapRepaintLog(benchmark::State &state)
{
    repaint(state, true, false);
}
BENCHMARK(BM_MapRepaintLog)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

static void BM_MapRepaintFractional(benchmark::State &state)
{
    repaint(state, false, true);
}
BENCHMARK(BM_MapRepaintFractional)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

static void BM_MapRepaintFractionalLog(benchmark::State &state)
{
    repaint(state, true, true);
}
BENCHMARK(BM_MapRepaintFractionalLog)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
