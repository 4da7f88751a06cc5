/*
 * Two axes whose counts are always derived from their ranges; lookups simply forward to the
 * matching axis.
 */
#include "bin2d.h"

Bin2D::Bin2D(QObject *parent) : QObject(parent) { }

void Bin2D::setX(double min, double max, double width)
{
    m_x.set(min, max, width, -1);
}

void Bin2D::setY(double min, double max, double width)
{
    m_y.set(min, max, width, -1);
}

bool Bin2D::xIndexOf(double x, int *index) const
{
    return m_x.indexOf(x, index);
}

bool Bin2D::yIndexOf(double y, int *index) const
{
    return m_y.indexOf(y, index);
}
