#ifndef BIN1D_H
#define BIN1D_H

#include <QObject>
#include <QtGlobal>

// A uniform binning of one axis: bins [min + i*width, min + (i+1)*width),
// limited to the closed range [min, max].
class Bin1D : public QObject
{
public:
    explicit Bin1D(QObject *parent = nullptr);

    // A negative count is replaced by the one the range needs (ceil of
    // (max - min) / width).
    void set(double min, double max, double width, int count);

    int count() const { return m_count; }
    double min() const { return m_min; }
    double max() const { return m_max; }
    double width() const { return m_width; }
    qint64 dataSize() const { return qint64(m_count) * qint64(sizeof(double)); }

    // Writes the bin of x to *index and returns true when x lies in a bin.
    virtual bool indexOf(double x, int *index) const;

protected:
    double m_min = 0;
    double m_max = 0;
    double m_width = 0;
    int m_count = 0;
};

#endif // BIN1D_H
