// Peak search on arbitrary histograms: any values (NaN and infinities
// included), ranges, thresholds and widths, in index and x/y form. Every
// record found covers values of the input in its order and range.

#include "fuzzsupport.h"
#include "peaksearch.h"

#include <QList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The lambda-free comma expression runs fuzz::setUp once per process, on the first input only,
    // through the static's one-time initialisation.
    static bool ready = (fuzz::setUp(), true);
    Q_UNUSED(ready);
    fuzz::Input in(data, size);
    // Modes 0 and 1 search y by index between start and end, and mode 1 also calls the static
    // peakSearch; mode 2 uses the x/y form.
    const int mode = in.byte() % 3;
    const int count = in.intIn(0, 128);
    const bool anyBits = in.flag();
    QList<double> y;
    QList<double> x;
    double position = 0;
    // The loop stops when the input runs out, so y can hold fewer than count values, while start
    // and end below are still drawn around count.
    for (int i = 0; i < count && in.left() > 0; ++i) {
        y << (anyBits ? in.anyDouble() : double(in.byte()) - 16.0);
        // Each step is 0.5 plus byte/64, so 0.5 to about 4.48 (255/64 + 0.5), which keeps x
        // strictly rising.
        position += 0.5 + in.byte() / 64.0;
        x << position;
    }
    const double threshold = in.flag() ? in.anyDouble() : double(in.byte()) - 8.0;
    const int minWidth = in.intIn(-1, 8);
    const bool peak = in.flag();

    if (mode == 2) {
        PeakSearch search(x, y, threshold, minWidth, peak);
        const QList<PeakSearch::Gaussian> found = search.exec();
        for (const PeakSearch::Gaussian &g : found) {
            FUZZ_CHECK(g.start >= 0 && g.start + g.values.size() <= x.size());
            FUZZ_CHECK(g.values == x.mid(g.start, g.values.size()));
        }
        return 0;
    }
    // Start and end may be negative, reversed or past y, and the checks below clamp them to 0 and
    // y.size().
    const int start = in.intIn(-5, count + 5);
    const int end = in.intIn(-5, count + 5);
    PeakSearch search(y, start, end, threshold, minWidth, peak);
    const QList<PeakSearch::Gaussian> found = search.exec();
    for (const PeakSearch::Gaussian &g : found) {
        FUZZ_CHECK(g.start >= std::max(start, 0)
                   && g.start + g.values.size() <= std::min<qsizetype>(end, y.size()));
        FUZZ_CHECK(g.values.size() >= 1);
        for (qsizetype k = 0; k < g.values.size(); ++k) {
            const double a = g.values[k], b = y[g.start + k];
            // NaN never equals itself, so a matching NaN pair passes through a != a and b != b.
            FUZZ_CHECK(a == b || (a != a && b != b));
        }
    }
    if (mode == 1) {
        PeakSearch::Gaussian result;
        PeakSearch::peakSearch(y, result);
    }
    return 0;
}
