#ifndef XY2DGRAPHWIDGET_P_H
#define XY2DGRAPHWIDGET_P_H

// Internals of XY2DGraphWidget shared by its source files; not part of the
// interface.

#include "graphcommon_p.h"
#include "xygraphwidget_p.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRgb>

#include <cmath>
#include <vector>

// Largest row index + 1 and longest row a caller may hand to the map; larger
// values come from a broken caller and would only exhaust memory.
constexpr int maxMapRows = 1 << 20;
constexpr int maxMapColumns = 1 << 20;

struct XY2DGraphWidgetPrivate
{
    // Smallest positive value of each row for the automatic log-Z minimum,
    // recomputed only for rows written since the last paint.
    std::vector<double> rowMinPositive;
    std::vector<char> rowMinValid;
    // The cells of the last paint, kept so a repaint of the same size
    // allocates nothing.
    QImage raster;
};

namespace vossig {

// Width of a window beside the map (or height of one above it) for a plot
// dimension.
inline int sideThickness(int dimension)
{
    return dimension > 449 ? dimension / 3 : 150;
}

// A double as a pixel index: truncated toward zero, NaN and far values pinned.
inline int truncPixel(double v)
{
    return toPixel(v);
}

// The map's colour function, prepared once per paint. Each channel of a band
// is blended and truncated toward zero; a result outside 0..255 (NaN or
// infinite input) is invalid.
class ColorScale
{
public:
    ColorScale(double minZ, double maxZ, bool logZ, const QColor &cMin, const QColor &cHalfMin,
               const QColor &cHalf, const QColor &cHalfMax, const QColor &cMax)
        : m_log(logZ)
    {
        L = logZ ? log10z(minZ) : minZ;
        H = logZ ? log10z(maxZ) : maxZ;
        q1 = 0.75 * L + 0.25 * H;
        q2 = (L + H) * 0.5;
        q3 = 0.25 * L + 0.75 * H;
        m_flat = equalDouble(L, H);
        const QColor stops[5] = { cMin, cHalfMin, cHalf, cHalfMax, cMax };
        for (int i = 0; i < 5; ++i) {
            rgb[i][0] = stops[i].red();
            rgb[i][1] = stops[i].green();
            rgb[i][2] = stops[i].blue();
        }
    }

    static double log10z(double v) { return v > 0 ? std::log10(v) : 0.0; }

    // ARGB value of v; false when the colour is invalid.
    bool color(double v, QRgb &out) const
    {
        const double x = m_log ? log10z(v) : v;
        if (m_flat) {
            // A range of zero width has no bands: below it the bottom
            // colour, at or above it the top one; NaN stays without colour.
            if (std::isnan(x))
                return false;
            return stop(x < L ? 0 : 4, out);
        }
        if (x < q1) {
            if (x < L)
                return stop(0, out);
            return blend(0, (x - L) / (q1 - L), out);
        }
        if (x < q2)
            return blend(1, (x - q1) / (q2 - q1), out);
        if (x < q3)
            return blend(2, (x - q2) / (q3 - q2), out);
        if (x > H)
            return stop(4, out);
        return blend(3, (x - q3) / (H - q3), out);
    }

private:
    bool stop(int i, QRgb &out) const
    {
        out = qRgb(rgb[i][0], rgb[i][1], rgb[i][2]);
        return true;
    }

    bool blend(int i, double t, QRgb &out) const
    {
        int c[3];
        for (int k = 0; k < 3; ++k) {
            const double v = std::trunc(rgb[i][k] * (1 - t) + rgb[i + 1][k] * t);
            if (!(v >= 0 && v <= 255))
                return false;
            c[k] = static_cast<int>(v);
        }
        out = qRgb(c[0], c[1], c[2]);
        return true;
    }

    bool m_log;
    bool m_flat;
    double L, H, q1, q2, q3;
    int rgb[5][3];
};

} // namespace vossig

#endif // XY2DGRAPHWIDGET_P_H
