#ifndef BIN2D_H
#define BIN2D_H

#include "bin1d.h"

#include <QObject>

// Two Bin1D axes whose counts always follow from their ranges.
class Bin2D : public QObject
{
    Q_OBJECT
public:
    explicit Bin2D(QObject *parent = nullptr);

    virtual void setX(double min, double max, double width);
    virtual void setY(double min, double max, double width);
    // Same answer and index as the axis's own lookup.
    virtual bool xIndexOf(double x, int *index) const;
    virtual bool yIndexOf(double y, int *index) const;

    int xCount() const { return m_x.count(); }
    int yCount() const { return m_y.count(); }
    double xMin() const { return m_x.min(); }
    double yMin() const { return m_y.min(); }
    double xMax() const { return m_x.max(); }
    double yMax() const { return m_y.max(); }
    double xWidth() const { return m_x.width(); }
    double yWidth() const { return m_y.width(); }
    qint64 dataSize() const { return qint64(xCount()) * qint64(yCount()) * qint64(sizeof(double)); }

protected:
    Bin1D m_x;
    Bin1D m_y;
};

#endif // BIN2D_H
