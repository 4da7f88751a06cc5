#ifndef XYGRAPHWIDGET_P_H
#define XYGRAPHWIDGET_P_H

// Numeric helpers shared by the graph sources; not part of the interface.

#include <QPoint>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vossig {

// The library's equality of doubles: |a - b| <= eps * max(1, |a|, |b|).
inline bool equalDouble(double a, double b)
{
    const double eps = std::numeric_limits<double>::epsilon();
    return std::fabs(a - b) <= eps * std::max({ 1.0, std::fabs(a), std::fabs(b) });
}

// Truncates a pixel coordinate to int. NaN and values far outside any device
// (from an empty or infinite range) must not reach the undefined double->int
// conversion, so they are pinned.
inline int toPixel(double v)
{
    constexpr double limit = 1 << 24;
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, -limit, limit));
}

// Rounds to a whole pixel, halves away from zero.
inline int roundPixel(double v)
{
    return toPixel(std::round(v));
}

inline QPoint roundPoint(const QPointF &p)
{
    return QPoint(roundPixel(p.x()), roundPixel(p.y()));
}

} // namespace vossig

#endif // XYGRAPHWIDGET_P_H
