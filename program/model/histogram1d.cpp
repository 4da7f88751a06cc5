/*
 * Owns a zeroed count array sized from the binning when allocate() runs, and frees it in release()
 * or the destructor.
 */
#include "histogram1d.h"

#include <new>

Histogram1D::Histogram1D(QObject *parent) : Bin1D(parent) { }

Histogram1D::~Histogram1D()
{
    release();
}

void Histogram1D::allocate()
{
    release();
    if (m_count < 0)
        throw std::bad_alloc();
    m_counts = new double[size_t(m_count)]();
    // Recorded so that sum() reads only the bins actually held, whatever count() becomes later.
    m_size = m_count;
    underflow = 0;
    overflow = 0;
}

void Histogram1D::release()
{
    delete[] m_counts;
    m_counts = nullptr;
    m_size = 0;
}

double Histogram1D::sum() const
{
    double s = 0.0;
    for (int i = 0; i < m_size; ++i)
        s += m_counts[i];
    return s;
}
