/*
 * Finds runs where values reach a threshold (or, for valleys, fall to it), widens each run down
 * its flanks, and fits one Gaussian plus a constant offset to each with lmfit. In the index form,
 * exec() fits each region with the bounded fit. In the x/y form it goes through peakSearch, which
 * estimates start values from the maximum, the minimum and the half-height crossings, and then
 * fits without limits. The residual callbacks get their data through a pointer to an IndexData or
 * XYData on the calling fit's stack, valid only during that call.
 */
#include "peaksearch.h"
#include "lmfit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct IndexData
{
    int start;
    QList<double> const *values;
};

struct XYData
{
    QList<double> const *x;
    QList<double> const *y;
};

// p holds height, centre, sigma and offset; each residual is the value minus the curve at position
// start + k.
int gaussianResidual(int m, int, double const *p, double *residuals, void *priv)
{
    const auto *d = static_cast<const IndexData *>(priv);
    const double *v = d->values->constData();
    const double twoSigma2 = 2 * p[2] * p[2];
    for (int k = 0; k < m; ++k) {
        const double dx = double(d->start + k) - p[1];
        residuals[k] = v[k] - p[0] * std::exp(-dx * dx / twoSigma2) - p[3];
    }
    return 0;
}

// The same with the offset held at 0: only height, centre and width vary.
int gaussianResidualNoOffset(int m, int n, double const *p, double *residuals, void *priv)
{
    const double q[4] = { p[0], p[1], p[2], 0.0 };
    return gaussianResidual(m, n, q, residuals, priv);
}

// The same, at positions x[k]; x must hold at least m values.
int gaussianResidualXY(int m, int, double const *p, double *residuals, void *priv)
{
    const auto *d = static_cast<const XYData *>(priv);
    const double *x = d->x->constData();
    const double *y = d->y->constData();
    const double twoSigma2 = 2 * p[2] * p[2];
    for (int k = 0; k < m; ++k) {
        const double dx = x[k] - p[1];
        residuals[k] = y[k] - p[0] * std::exp(-dx * dx / twoSigma2) - p[3];
    }
    return 0;
}

// A region is contiguous: the left walk, the run beyond the threshold, the
// closing value and the right walk.
struct Region
{
    int start;
    int end; // exclusive
};

// Example: y {0, 1, 3, 5, 3, 1, 0}, threshold 3, minWidth 2, peak. At i = 2 the left walk passes 1
// and stops at the 0, so the start is 1. Indexes 2 to 4 are beyond (count 3). At i = 5 the run
// closes, and the right walk stops at the 0 at index 6, giving the region [1, 6). A run still open
// at hi gives no region.
QList<Region> segment(const QList<double> &y, int lo, int hi, double threshold, int minWidth, bool peak)
{
    QList<Region> regions;
    const double *v = y.constData();
    bool inRegion = false;
    int count = 0;
    int regionStart = 0;
    for (int i = lo; i < hi; ++i) {
        // NaN compares false both ways, so it is never beyond.
        const bool beyond = peak ? v[i] >= threshold : v[i] <= threshold;
        if (!inRegion) {
            if (!beyond)
                continue;
            int j = i - 1;
            // The walks climb down only through positive values that keep falling away from the
            // run.
            while (j >= lo && v[j] <= v[j + 1] && v[j] > 0)
                --j;
            regionStart = j + 1;
            count = 1;
            inRegion = true;
        } else if (beyond) {
            ++count;
        } else {
            inRegion = false;
            if (count < minWidth)
                continue;
            int k = i + 1;
            while (k < hi && v[k] <= v[k - 1] && v[k] > 0)
                ++k;
            regions.append({ regionStart, k });
        }
    }
    return regions;
}

bool isZero(double v)
{
    // Relative tolerance: for |v| up to 1 this is plain machine epsilon.
    return std::fabs(v) <= std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(v));
}

void setParams(PeakSearch::Gaussian &g, const double *p)
{
    g.N = p[0];
    g.center = p[1];
    g.sigma = p[2];
    g.offset = p[3];
}

// Start values of the estimators: max and its first index, min, and where
// the values first fall below half height on either side.
struct Estimate
{
    double max;
    double min;
    int imax;
    int il;
    int ir;
};

// Example: y {0, 2, 6, 2, 0}, last 3. The max is 6 at index 2, the min is 0 and half is 3. il
// stops at 1 (value 2) and ir at 3, giving centre 2 and sigma 1. ir never passes last.
Estimate estimate(const QList<double> &y, int last)
{
    Estimate e { y[0], y[0], 0, 0, 0 };
    for (int i = 1; i <= last; ++i) {
        if (y[i] > e.max) {
            e.max = y[i];
            e.imax = i;
        }
        if (y[i] < e.min)
            e.min = y[i];
    }
    const double half = (e.max + e.min) / 2;
    e.il = e.imax;
    while (e.il >= 0 && y[e.il] >= half)
        --e.il;
    if (e.il < 0)
        e.il = 0;
    e.ir = e.imax;
    while (e.ir < last && !(y[e.ir] < half))
        ++e.ir;
    return e;
}

} // namespace

PeakSearch::PeakSearch(QList<double> const &y, int start, int end, double threshold, int minWidth, bool peak)
    : m_y(y), m_start(start), m_end(end), m_threshold(threshold), m_minWidth(minWidth), m_peak(peak)
{
}

// With threshold 0 in peak mode, every value of 0 or more is beyond.
PeakSearch::PeakSearch(QList<double> const &y, int start, int end) : PeakSearch(y, start, end, 0, 0, true) { }

PeakSearch::PeakSearch(QList<double> const &x, QList<double> const &y, double threshold, int minWidth,
                       bool peak)
    : m_x(x), m_y(y), m_start(0), m_end(0), m_threshold(threshold), m_minWidth(minWidth), m_peak(peak)
{
}

QList<PeakSearch::Gaussian> PeakSearch::exec()
{
    QList<Gaussian> result;
    if (!m_x.isEmpty()) {
        // The x/y form searches up to the shorter list's length and fits each slice through
        // peakSearch; start is set afterwards, because that fit does not record it.
        const int n = int(std::min(m_x.size(), m_y.size()));
        for (const Region &r : segment(m_y, 0, n, m_threshold, m_minWidth, m_peak)) {
            Gaussian g;
            if (peakSearch(m_x.mid(r.start, r.end - r.start), m_y.mid(r.start, r.end - r.start), g)) {
                g.start = r.start;
                result.append(g);
            }
        }
        return result;
    }
    // Index form: the range is clipped to the list, and an empty range yields no peaks.
    const int lo = std::max(m_start, 0);
    const int hi = std::min(m_end, int(m_y.size()));
    if (lo >= hi)
        return result;
    for (const Region &r : segment(m_y, lo, hi, m_threshold, m_minWidth, m_peak)) {
        Gaussian g;
        if (fit(r.start, m_y.mid(r.start, r.end - r.start), g))
            result.append(g);
    }
    return result;
}

bool PeakSearch::exec(Gaussian const &init, Gaussian &result)
{
    if (!m_x.isEmpty()) {
        if (m_x.size() < m_y.size())
            return false;
        return fit(m_x, m_y, init, result);
    }
    const int lo = std::max(m_start, 0);
    const int hi = std::min(m_end, int(m_y.size()));
    if (lo >= hi)
        return false;
    return fit(lo, m_y.mid(lo, hi - lo), init, result);
}

bool PeakSearch::fit(int start, QList<double> const &values, Gaussian &result)
{
    const int m = int(values.size());
    // maxY starts at 0, so for values that are all negative the starting height is 0.
    double maxY = 0;
    for (double v : values) {
        if (v > maxY)
            maxY = v;
    }
    // Start in the middle with sigma m/4. The limits keep the height at least maxY - threshold,
    // the centre in the middle half, sigma at least m/4 (integer division) and the offset within
    // [0, threshold]. For m 20 at start 100, the centre stays within [105, 115] and sigma at 5 or
    // more.
    const double init[4] = { maxY, start + m / 2.0, m / 4.0, 0 };
    lmfit::Limits limits[4];
    limits[0].lowerOn = true;
    limits[0].lower = maxY - m_threshold;
    limits[1].lowerOn = limits[1].upperOn = true;
    limits[1].lower = start + m / 4;
    limits[1].upper = start + 3 * m / 4;
    limits[2].lowerOn = true;
    limits[2].lower = m / 4;
    limits[3].lowerOn = limits[3].upperOn = true;
    limits[3].lower = 0;
    limits[3].upper = m_threshold;
    // At a threshold of 0 the offset's interval [0, threshold] is a point:
    // hold the offset there rather than hand the fit an empty bound.
    const bool offsetHeld = !(m_threshold > 0);
    // With three parameters, the wrapper replaces p[3] with 0, so the offset's start value and
    // limits play no part.
    const lmfit::Residuals residual = offsetHeld ? gaussianResidualNoOffset : gaussianResidual;
    const int n = offsetHeld ? 3 : 4;

    IndexData data { start, &values };
    double p[4] = { init[0], init[1], init[2], init[3] };
    // A return below 1 counts as a failed fit here.
    if (lmfit::fit(residual, m, n, p, limits, nullptr, &data) < 1)
        return false;

    // An offset pegged at 0 with a curve well below the data: the fit let the
    // height sag instead of lifting the base line. Insist on the height.
    if (isZero(p[3]) && p[0] + p[3] < 0.95 * maxY) {
        limits[0].lower = 0.95 * maxY;
        std::copy(init, init + 4, p);
        if (lmfit::fit(residual, m, n, p, limits, nullptr, &data) < 1)
            return false;
    }
    setParams(result, p);
    result.start = start;
    result.values = values;
    return true;
}

bool PeakSearch::fit(int start, QList<double> const &values, Gaussian const &init, Gaussian &result)
{
    IndexData data { start, &values };
    double p[4] = { init.N, init.center, init.sigma, init.offset };
    if (lmfit::fit(gaussianResidual, int(values.size()), 4, p, nullptr, nullptr, &data) < 1)
        return false;
    setParams(result, p);
    result.start = start;
    result.values = values;
    return true;
}

bool PeakSearch::fit(QList<double> const &x, QList<double> const &y, Gaussian const &init, Gaussian &result)
{
    if (x.size() < y.size())
        return false;
    XYData data { &x, &y };
    double p[4] = { init.N, init.center, init.sigma, init.offset };
    if (lmfit::fit(gaussianResidualXY, int(y.size()), 4, p, nullptr, nullptr, &data) < 1)
        return false;
    setParams(result, p);
    // In the x/y form values holds the positions, and start is left as it was.
    result.values = x;
    return true;
}

bool PeakSearch::peakSearch(QList<double> const &y, Gaussian &result)
{
    const int n = int(y.size());
    if (n < 2)
        return false;
    // The estimate covers y[0] .. y[n - 2]. A single-index width (il == ir) would give sigma 0, so
    // 1 is used instead.
    const Estimate e = estimate(y, n - 2);
    Gaussian init;
    init.N = e.max;
    init.center = (e.il + e.ir) / 2.0;
    init.sigma = (e.ir - e.il) / 2.0;
    if (init.sigma <= 0)
        init.sigma = 1.0;
    init.offset = e.min;
    // The last value takes no part in the fit either.
    return PeakSearch(y, 0, n - 1).exec(init, result);
}

bool PeakSearch::peakSearch(QList<double> const &x, QList<double> const &y, Gaussian &result)
{
    const int n = int(y.size());
    if (n < 2 || x.size() < n)
        return false;
    const Estimate e = estimate(y, n - 2);
    Gaussian init;
    init.N = e.max;
    init.center = (x[e.il] + x[e.ir]) / 2;
    init.sigma = std::fabs(x[e.ir] - x[e.il]) / 2;
    init.offset = e.min;
    // Unlike the index form, the fit here covers all n values; only the estimate leaves the last
    // one out.
    return PeakSearch(x, y, 0, 0, true).exec(init, result);
}
