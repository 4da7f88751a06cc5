#ifndef REPLAYFIXTURE_H
#define REPLAYFIXTURE_H

// Generated runs for the replay and search tests: records with pulses that
// differ from record to record, and helpers that compare what two analysers
// filled.

#include "../analysis/analyzerfixture.h"
#include "eventrecordbuilder.h"
#include "histogram1d.h"
#include "histogram2d.h"

#include <QByteArray>
#include <QFile>

// Record n of a generated run: rising pulses of n-dependent height and
// position on channels 0 (the reference), 1 and, for every third record, 5.
inline QByteArray replayRecord(int n)
{
    EventRecordBuilder b(40);
    b.setStopCells((n * 37) % 1024);
    b.addSquarePulse(0, 100, 110, 300 + (n * 13) % 700);
    b.addSquarePulse(1, 120 + (n % 7) * 10, 135 + (n % 7) * 10, 250 + (n * 397) % 900);
    if (n % 3 == 0)
        b.addTrianglePulse(5, 150, 160 + n % 5, 180, 400 + (n * 7) % 500);
    b.addNoise(-1, 3, quint32(n + 1));
    return b.record();
}

// Records first .. first + count - 1, back to back.
inline QByteArray replayRecords(int first, int count)
{
    QByteArray bytes;
    for (int n = first; n < first + count; ++n)
        bytes += replayRecord(n);
    return bytes;
}

// A raw file that no test waits to the end of: a sparse file of a million
// zero records (no pulses), read and analysed at full cost all the same.
inline bool writeEndlessFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(qint64(EventRecordBuilder::recordSize) * 1000000);
}

// Whether two analysers hold the same counts in every histogram; the first
// difference goes to *where.
inline bool sameHistograms(Analyzer &a, Analyzer &b, QString *where)
{
    if (a.histograms1D.size() != 3 || b.histograms1D.size() != 3 || a.histograms2D.size() != 3
        || b.histograms2D.size() != 3) {
        *where = QStringLiteral("no histograms");
        return false;
    }
    for (int axis = 0; axis < 3; ++axis) {
        for (int ch = 0; ch < 8; ++ch) {
            const Histogram1D *x = a.histograms1D[axis][ch];
            const Histogram1D *y = b.histograms1D[axis][ch];
            bool same
                = x->count() == y->count() && x->underflow == y->underflow && x->overflow == y->overflow;
            for (int i = 0; same && i < x->count(); ++i)
                same = x->value(i) == y->value(i);
            if (!same) {
                *where = QStringLiteral("1-D axis %1 channel %2").arg(axis).arg(ch);
                return false;
            }
            const Histogram2D *p = a.histograms2D[axis][ch];
            const Histogram2D *q = b.histograms2D[axis][ch];
            same = p->xCount() == q->xCount() && p->yCount() == q->yCount();
            for (int ix = 0; same && ix < p->xCount(); ++ix) {
                for (int iy = 0; same && iy < p->yCount(); ++iy)
                    same = p->value(ix, iy) == q->value(ix, iy);
            }
            if (!same) {
                *where = QStringLiteral("2-D kind %1 channel %2").arg(axis).arg(ch);
                return false;
            }
        }
    }
    return true;
}

#endif // REPLAYFIXTURE_H
