#ifndef GRAPH2DFILTER_H
#define GRAPH2DFILTER_H

#include <QMetaType>

#include <cstdint>

// A 5 x 5 integer kernel with a divisor for filtering a 2-D map. The kernel
// runs row by row: row r, column c (both from 1) stands at (r - 1) * 5 + c - 1.
// Default construction gives the identity: 1 in the centre, divisor 1.
struct Graph2DFilter
{
    Graph2DFilter() : matrix {}, divisor(1) { matrix[12] = 1; }

    std::int32_t matrix[25];
    std::int32_t divisor;
};

Q_DECLARE_METATYPE(Graph2DFilter)

#endif // GRAPH2DFILTER_H
