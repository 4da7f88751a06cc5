#ifndef GRAPHCOMMON_P_H
#define GRAPHCOMMON_P_H

// What the graph widgets share: index clamps, number texts, the CSV save and
// the fitted-Gaussian overlay. Not part of the interface.

#include "peaksearch.h"

#include <QDebug>
#include <QList>
#include <QPolygon>
#include <QSaveFile>
#include <QString>

#include <cmath>
#include <functional>

class QLineEdit;
class QWidget;

namespace vossig {

// A double as an index, clamped to [lo, hi]; NaN gives lo.
inline int clampIndex(double v, int lo, int hi)
{
    if (std::isnan(v))
        return lo;
    if (v <= lo)
        return lo;
    if (v >= hi)
        return hi;
    return static_cast<int>(v);
}

// floor/ceil of a position in index space, bounded to [lo, hi]; NaN gives
// nanValue. Keeps non-finite view ranges away from the int conversion.
int floorIndex(double v, int lo, int hi, int nanValue);
int ceilIndex(double v, int lo, int hi, int nanValue);

// The largest finite value of a list; false when it has none.
bool finiteMax(const QList<double> &values, double &max);

// What the X range [minX, maxX] shows of a series of n points: the range in
// index space (from, to) and the whole points in it [start, end). On a manual
// X axis [initMinX, initMaxX] spans the n points; otherwise X is the index.
struct VisibleRange
{
    double from;
    double to;
    int start;
    int end;
};
VisibleRange visibleRange(int n, double minX, double maxX, bool manualX, double initMinX, double initMaxX);

// Peaks found in index space, into axis units on a manual X axis: the
// centre's index maps to the left edge of its point, as the overlay is drawn
// shifted by half a point.
void peaksToAxisUnits(QList<PeakSearch::Gaussian> &peaks, int n, bool manualX, double initMinX,
                      double initMaxX);

// A debug line that starts "<file>:<line> <thread>|"; GRAPH_TRACE streams the
// rest of it.
QDebug traceLine(const char *file, int line);
#define GRAPH_TRACE vossig::traceLine(__FILE__, __LINE__)

// Six significant digits, 'g' format, no locale: the library's number texts.
QString numberText(double v);

// An inline editor for a number typed over the graph: black on white,
// holding value as numberText writes it. The caller places and shows it.
QLineEdit *newNumberEditor(QWidget *parent, double value);

// The number typed into an editor; text that is no number reads as 0.
// *finite, when given, tells whether the number is finite.
double typedNumber(const QLineEdit *editor, bool *finite = nullptr);

// Asks for a CSV file name and hands it to write; warns with the library's
// "Save %1 failed." when write fails.
void saveCsvWithDialog(QWidget *parent, const std::function<bool(const QString &)> &write);

// Writes UTF-8 text into an open save file and commits it; on any failure the
// earlier file survives and the result is false.
bool commitText(QSaveFile &file, const QString &text);

// The overlay of a fitted Gaussian: one point per pixel column over
// center +- 1.5 FWHM, cut to the X range [minX, maxX]. pixelsPerX and
// xOrigin place X as the data are placed; yPixel maps a value to its pixel
// row through the Y axis (linear or logarithmic) as the data are mapped.
// Empty when nothing of it is in range.
QPolygon gaussianPolyline(const PeakSearch::Gaussian &g, double minX, double maxX, double pixelsPerX,
                          int xOrigin, int plotWidth, const std::function<int(double)> &yPixel);

} // namespace vossig

#endif // GRAPHCOMMON_P_H
