#ifndef MULTIVECTORGRAPHWIDGET_P_H
#define MULTIVECTORGRAPHWIDGET_P_H

// Series sums and bounds shared by the multi-series graph's sources; not part
// of the interface. What all graph widgets share is in graphcommon_p.h.

#include "graphcommon_p.h"
#include "multivectorgraphwidget.h"

#include <QList>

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

} // namespace vossig

#endif // MULTIVECTORGRAPHWIDGET_P_H
