#ifndef MULTIVECTORGRAPHWIDGET_P_H
#define MULTIVECTORGRAPHWIDGET_P_H

// Series sums and bounds shared by the multi-series graph's sources; not part
// of the interface.

#include "multivectorgraphwidget.h"

#include <QList>
#include <QSaveFile>

#include <functional>

namespace vossig {

using Series = MultiVectorGraphWidget::Data;

// No caller needs more series than this; an index beyond it is refused rather
// than growing the list to it.
constexpr int maxSeriesCount = 4096;

// Adds a series to a sum: an empty sum takes the series' values, otherwise
// values are added over the shorter length and the sum keeps its own.
void addToSum(Series &sum, const Series &series);

// One sum per group; visibility from the series that starts the group, colours
// from the default table in turn.
QList<Series> groupSums(const QList<Series> &series, int groupSize);

// One sum per channel c < min(groupSize, n); visibility and colour of series c.
QList<Series> channelSums(const QList<Series> &series, int groupSize);

// The sum of the visible series, coloured like the first visible series that
// has values (white when none has).
Series visibleSum(const QList<Series> &series);

// The largest finite value of a list; false when it has none.
bool finiteMax(const QList<double> &values, double &max);

// floor/ceil of a position in index space, bounded to [lo, hi]; NaN gives
// nanValue. Keeps non-finite view ranges away from the int conversion.
int floorIndex(double v, int lo, int hi, int nanValue);
int ceilIndex(double v, int lo, int hi, int nanValue);

// Six significant digits, 'g' format, no locale: the library's number texts.
QString numberText(double v);

// Asks for a CSV file name and hands it to write; warns with the library's
// "Save %1 failed." when write fails.
void saveCsvWithDialog(QWidget *parent, const std::function<bool(const QString &)> &write);

// Writes UTF-8 text into an open save file and commits it; on any failure the
// earlier file survives and the result is false.
bool commitText(QSaveFile &file, const QString &text);

} // namespace vossig

#endif // MULTIVECTORGRAPHWIDGET_P_H
