/*
 * Owns one zeroed heap row per X bin; release() frees each row and then the row table.
 */
#include "histogram2d.h"

#include <new>

Histogram2D::Histogram2D(QObject *parent) : Bin2D(parent) { }

Histogram2D::~Histogram2D()
{
    release();
}

void Histogram2D::allocate()
{
    release();
    const int xc = xCount();
    const int yc = yCount();
    if (xc < 0)
        throw std::bad_alloc();
    // The row pointers start null and the row count is set before the rows are filled, so a
    // release() after a throw partway through deletes only the rows that were made.
    m_rows = new double *[size_t(xc)]();
    m_rowCount = xc;
    for (int i = 0; i < xc; ++i) {
        if (yc < 0)
            throw std::bad_alloc();
        m_rows[i] = new double[size_t(yc)]();
    }
}

void Histogram2D::release()
{
    if (!m_rows)
        return;
    for (int i = 0; i < m_rowCount; ++i)
        delete[] m_rows[i];
    delete[] m_rows;
    m_rows = nullptr;
    m_rowCount = 0;
}
