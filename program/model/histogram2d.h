#ifndef HISTOGRAM2D_H
#define HISTOGRAM2D_H

#include "bin2d.h"

// A count table over a Bin2D binning: one row per X bin, one entry per Y bin.
// Not thread-safe: the owner serialises every access.
class Histogram2D : public Bin2D
{
public:
    explicit Histogram2D(QObject *parent = nullptr);
    ~Histogram2D() override;

    // Makes xCount() rows of yCount() zeroed entries. Throws std::bad_alloc
    // when storage cannot be made (negative counts included); rows made so
    // far stay held until release().
    void allocate();
    void release();

    // 0 <= ix < xCount(), 0 <= iy < yCount(), only while rows are held;
    // unchecked because they run for every event.
    void add(int ix, int iy, double w) { m_rows[ix][iy] += w; }
    void set(int ix, int iy, double v) { m_rows[ix][iy] = v; }
    double value(int ix, int iy) const { return m_rows[ix][iy]; }

    double xBinCenter(int i) const { return (i + 0.5) * xWidth() + xMin(); }
    double yBinCenter(int i) const { return (i + 0.5) * yWidth() + yMin(); }

private:
    double **m_rows = nullptr;
    int m_rowCount = 0;
};

#endif // HISTOGRAM2D_H
