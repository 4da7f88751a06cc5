#include "bin1d.h"

#include <cfloat>
#include <climits>
#include <cmath>

Bin1D::Bin1D(QObject *parent) : QObject(parent) { }

void Bin1D::set(double min, double max, double width, int count)
{
    m_min = min;
    m_max = max;
    m_width = width;
    if (count >= 0) {
        m_count = count;
        return;
    }
    const double q = std::ceil((max - min) / width);
    // An impossible range leaves a count that the next allocation refuses.
    if (!std::isfinite(q) || q > double(INT_MAX) || q < double(INT_MIN))
        m_count = INT_MIN;
    else
        m_count = int(q);
}

bool Bin1D::indexOf(double x, int *index) const
{
    if (!(x >= m_min)) // also NaN
        return false;
    if (x > m_max)
        return false;
    if (!(m_width > 0))
        return false;
    double q = (x - m_min) / m_width;
    // Values on a bin edge (times are whole multiples of the sampling
    // interval, and so are the edges) must not land one bin low because
    // the products and the division round: a quotient within a few units in
    // the last place below the next whole number is that number. The
    // tolerance follows the rounding of x - min and of the division.
    const double next = std::floor(q) + 1.0;
    const double tolerance = 4.0 * DBL_EPSILON * ((std::fabs(x) + std::fabs(m_min)) / m_width + q);
    if (next - q <= tolerance)
        q = next;
    if (!(q < double(m_count)))
        return false;
    *index = int(q);
    return true;
}
