#ifndef HISTOGRAM1D_H
#define HISTOGRAM1D_H

#include "bin1d.h"

// Counts over a Bin1D binning, with the values that fell outside it.
// Not thread-safe: the owner serialises every access.
class Histogram1D : public Bin1D
{
public:
    explicit Histogram1D(QObject *parent = nullptr);
    ~Histogram1D() override;

    // Makes count() zeroed bins and zeroes underflow and overflow; this is
    // also how a histogram is cleared. Throws std::bad_alloc when the
    // storage cannot be made (a negative count included); the histogram
    // then holds no bins.
    void allocate();
    void release();

    // Bin operations: 0 <= i < count(), only while bins are held; unchecked
    // because they run for every event.
    void add(int i, double w) { m_counts[i] += w; }
    using Bin1D::set;
    void set(int i, double v) { m_counts[i] = v; }
    double value(int i) const { return m_counts[i]; }

    double binCenter(int i) const { return (i + 0.5) * m_width + m_min; }
    double sum() const;

    double underflow = 0;
    double overflow = 0;

private:
    double *m_counts = nullptr;
    // Bins actually held, which a later change of the binning does not alter.
    int m_size = 0;
};

#endif // HISTOGRAM1D_H
