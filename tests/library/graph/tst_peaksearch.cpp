/*
 * Tests PeakSearch, which splits data into regions around runs beyond a threshold and fits a
 * Gaussian with an offset to each region through lmfit. The segmentation table checks where
 * regions start and how many values they hold, including ranges, walk stops, minimum widths, odd
 * thresholds and NaN. Other tests build exact Gaussians with the helpers below and require the
 * fitted height, centre, width and offset to come back. firstFit repeats PeakSearch's first fit by
 * hand, so a test can tell whether PeakSearch refitted a region. The unbounded exec, the static
 * estimators and the x/y form are checked last.
 */
#include "lmfit.h"
#include "peaksearch.h"
#include "testmain.h"

#include <cmath>
#include <limits>

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();

using Regions = QList<QPair<int, int>>; // record start, number of fitted values

Regions regionsOf(const QList<PeakSearch::Gaussian> &records)
{
    Regions r;
    for (const PeakSearch::Gaussian &g : records)
        r.append({ g.start, int(g.values.size()) });
    return r;
}

double gaussAt(double x, double N, double c, double s, double offset)
{
    // A Gaussian of height N above the offset at centre c with standard deviation s, evaluated at
    // x.
    return N * std::exp(-(x - c) * (x - c) / (2 * s * s)) + offset;
}

// A Gaussian on an offset, cut to zero beyond the half-width W around the
// nearest bin, so the walks end at the cut.
void addPeak(QList<double> &y, double N, double c, double s, double offset, int W)
{
    // Only bins mid - W to mid + W are written, and the rest stay as they were. For example, c =
    // 80.3 and W = 7 fill bins 73 to 87, and the zeros on either side end the walks there.
    const int mid = int(std::lround(c));
    for (int i = mid - W; i <= mid + W; ++i)
        y[i] = gaussAt(i, N, c, s, offset);
}

// The first of the two fits PeakSearch makes of a region, done by hand.
int firstFit(int start, const QList<double> &v, double threshold, double p[4])
{
    const int m = int(v.size());
    // maxY starts at 0, so a region with no positive value gives a lower height limit of
    // -threshold.
    double maxY = 0;
    for (double x : v)
        maxY = std::max(maxY, x);
    lmfit::Limits lim[4];
    lim[0].lowerOn = true;
    // The height may not fall more than threshold below the region's maximum.
    lim[0].lower = maxY - threshold;
    lim[1].lowerOn = lim[1].upperOn = true;
    // The centre is held to the middle half of the region. m / 4 is integer division, so for m = 9
    // and start 1 the centre must lie in 3 to 7.
    lim[1].lower = start + m / 4;
    lim[1].upper = start + 3 * m / 4;
    lim[2].lowerOn = true;
    // The width is at least a quarter of the region, also rounded down, so it is 2 for m = 9.
    lim[2].lower = m / 4;
    lim[3].lowerOn = lim[3].upperOn = true;
    // Only the offset's upper limit is set here, and it is the threshold.
    lim[3].upper = threshold;
    // The start point is the region maximum as height, the region middle as centre and a quarter
    // of the region as width, with the offset at 0.
    p[0] = maxY;
    p[1] = start + m / 2.0;
    p[2] = m / 4.0;
    p[3] = 0;
    struct D
    {
        int s;
        const QList<double> *v;
    } d { start, &v };
    auto residual = [](int mm, int, double const *q, double *r, void *priv) {
        auto *dd = static_cast<D *>(priv);
        for (int k = 0; k < mm; ++k)
            r[k] = dd->v->at(k) - gaussAt(dd->s + k, q[0], q[1], q[2], q[3]);
        return 0;
    };
    // The tests take a return of at least 1 as a fit that succeeded.
    return lmfit::fit(residual, m, 4, p, lim, nullptr, &d);
}
} // namespace

class TestPeakSearch : public QObject
{
    Q_OBJECT
private slots:
    void segmentation_data()
    {
        QTest::addColumn<QList<double>>("y");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<int>("minWidth");
        QTest::addColumn<bool>("peak");
        QTest::addColumn<Regions>("expected");
        const QList<double> simple { 0, 1, 3, 8, 15, 20, 15, 8, 3, 1, 0, 0 };
        // Only 15, 20, 15 at indices 4 to 6 exceed 10. The walks go down to 1 on each side and
        // stop before the zeros, which gives indices 1 to 9, that is 9 values.
        QTest::newRow("walks on both sides")
            << simple << 0 << 12 << 10.0 << 0 << true << Regions { { 1, 9 } };
        QTest::newRow("min width 1") << simple << 0 << 12 << 10.0 << 1 << true << Regions { { 1, 9 } };
        // The run beyond the threshold is three values long. A minimum width of 3 keeps it, and 4
        // drops it.
        QTest::newRow("run of width kept") << simple << 0 << 12 << 10.0 << 3 << true << Regions { { 1, 9 } };
        QTest::newRow("run one short dropped") << simple << 0 << 12 << 10.0 << 4 << true << Regions {};
        QTest::newRow("left walk down to start") << QList<double> { 1, 3, 8, 15, 20, 15, 8, 3, 1, 0 } << 0
                                                 << 10 << 10.0 << 0 << true << Regions { { 0, 9 } };
        // With the range starting at 2, the left walk cannot pass index 2, so the region is 2 to
        // 8, which is 7 values.
        QTest::newRow("left walk stops at range start")
            << QList<double> { 1, 3, 8, 15, 20, 15, 8, 3, 1, 0 } << 2 << 10 << 10.0 << 0 << true
            << Regions { { 2, 7 } };
        // Walking left from 15 through 8 and 3, the next value 9 is a rise, so the region begins
        // at index 2 and ends at 7, before the 0.
        QTest::newRow("left walk stopped by a rise") << QList<double> { 0, 9, 3, 8, 15, 20, 15, 8, 0 } << 0
                                                     << 9 << 10.0 << 0 << true << Regions { { 2, 6 } };
        QTest::newRow("left walk stopped by zero") << QList<double> { 5, 0, 3, 8, 15, 20, 15, 8, 0 } << 0 << 9
                                                   << 10.0 << 0 << true << Regions { { 2, 6 } };
        QTest::newRow("left walk stopped by a negative value")
            << QList<double> { 5, -1, 3, 8, 15, 20, 15, 8, 0 } << 0 << 9 << 10.0 << 0 << true
            << Regions { { 2, 6 } };
        QTest::newRow("equal neighbours continue") << QList<double> { 0, 3, 3, 8, 15, 20, 15, 8, 8, 0 } << 0
                                                   << 10 << 10.0 << 0 << true << Regions { { 1, 8 } };
        QTest::newRow("right walk stopped by a rise") << QList<double> { 0, 8, 15, 20, 15, 8, 3, 5, 9, 0 }
                                                      << 0 << 10 << 10.0 << 0 << true << Regions { { 1, 6 } };
        // The right walk cannot pass the range end 7, so it ends at index 6.
        QTest::newRow("right walk stops at range end") << QList<double> { 0, 8, 15, 20, 15, 8, 3, 2, 1 } << 0
                                                       << 7 << 10.0 << 0 << true << Regions { { 1, 6 } };
        // The run beyond the threshold never drops back below it before the data ends, so no
        // region is produced.
        QTest::newRow("open at the end")
            << QList<double> { 0, 3, 8, 15, 20, 15 } << 0 << 6 << 10.0 << 0 << true << Regions {};
        QTest::newRow("open at the range end") << simple << 0 << 7 << 10.0 << 0 << true << Regions {};
        // 9 is the first value below 10 after the run, and it is counted. The 0 after it is not.
        QTest::newRow("closing value belongs to the region")
            << QList<double> { 0, 12, 13, 14, 9, 0 } << 0 << 6 << 10.0 << 0 << true << Regions { { 1, 4 } };
        // Together these three rows show that the two- and three-value regions give no record,
        // while the four-value one does.
        QTest::newRow("two values") << QList<double> { 0, 0, 12, 0, 0 } << 0 << 5 << 10.0 << 0 << true
                                    << Regions {};
        QTest::newRow("three values")
            << QList<double> { 0, 5, 12, 0 } << 0 << 4 << 10.0 << 0 << true << Regions {};
        QTest::newRow("four values") << QList<double> { 0, 5, 12, 6, 2, 0 } << 0 << 6 << 10.0 << 0 << true
                                     << Regions { { 1, 4 } };
        // simple has no value below 0, so the run never closes and nothing is produced. The
        // negative threshold fails the same way.
        QTest::newRow("threshold 0") << simple << 0 << 12 << 0.0 << 0 << true << Regions {};
        // At 0 the offset is held at 0; the region closes at the first
        // value below 0.
        QTest::newRow("threshold 0 holds the offset") << QList<double> { -1, 3, 8, 15, 20, 15, 8, 3, -1, -1 }
                                                      << 0 << 10 << 0.0 << 0 << true << Regions { { 1, 8 } };
        QTest::newRow("negative threshold") << simple << 0 << 12 << -5.0 << 0 << true << Regions {};
        QTest::newRow("start at end") << simple << 5 << 5 << 10.0 << 0 << true << Regions {};
        QTest::newRow("start after end") << simple << 8 << 3 << 10.0 << 0 << true << Regions {};
        QTest::newRow("nothing beyond") << simple << 0 << 12 << 50.0 << 0 << true << Regions {};
        // The first run 12, 14, 11 walks out to indices 1 to 5. The second run 30, 40, 35 walks
        // out to indices 7 to 13.
        QTest::newRow("two regions in scan order")
            << QList<double> { 0, 4, 12, 14, 11, 3, 0, 2, 6, 30, 40, 35, 7, 1, 0 } << 0 << 15 << 10.0 << 0
            << true << Regions { { 1, 5 }, { 7, 7 } };
        QTest::newRow("NaN never opens") << QList<double> { 0, NaN, 3, 8, 15, 20, 15, 8, 0 } << 0 << 9 << 10.0
                                         << 0 << true << Regions { { 2, 6 } };
        // The closing NaN would poison the fit: that region is left out, the
        // next one is still found.
        QTest::newRow("NaN closes a region")
            << QList<double> { 0, 3, 8, 15, 20, NaN, 8, 3, 0, 0, 3, 8, 15, 20, 15, 8, 3, 0 } << 0 << 18
            << 10.0 << 0 << true << Regions { { 10, 7 } };
        // With peak false the search looks for a dip below 5 instead. The dip 3, 1, 3 gives a
        // region from index 2 to index 6.
        QTest::newRow("valley") << QList<double> { 10, 10, 3, 1, 3, 10, 10 } << 0 << 7 << 5.0 << 0 << false
                                << Regions { { 2, 5 } };
    }
    void segmentation()
    {
        QFETCH(QList<double>, y);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(double, threshold);
        QFETCH(int, minWidth);
        QFETCH(bool, peak);
        QFETCH(Regions, expected);
        PeakSearch search(y, start, end, threshold, minWidth, peak);
        const QList<PeakSearch::Gaussian> records = search.exec();
        QCOMPARE(regionsOf(records), expected);
        for (const PeakSearch::Gaussian &g : records) {
            // A record holds the raw values of its region, so they must equal the same slice of y.
            QCOMPARE(g.values, y.mid(g.start, g.values.size()));
            QVERIFY(std::isfinite(g.N) && std::isfinite(g.center) && std::isfinite(g.sigma));
            // Written as a negation so that a NaN threshold is also covered. Any threshold that is
            // not positive must give an offset of exactly 0.
            if (!(threshold > 0))
                QCOMPARE(g.offset, 0.0);
        }
        // Immutable: the same answer again.
        QCOMPARE(regionsOf(search.exec()), expected);
    }

    void knownGaussians_data()
    {
        QTest::addColumn<double>("N");
        QTest::addColumn<double>("center");
        QTest::addColumn<double>("sigma");
        QTest::addColumn<double>("offset");
        QTest::newRow("centred on a bin") << 1000.0 << 50.0 << 7.0 << 20.0;
        QTest::newRow("between bins") << 500.0 << 80.3 << 4.0 << 5.0;
        QTest::newRow("wide") << 1.0e5 << 120.6 << 10.0 << 300.0;
    }
    void knownGaussians()
    {
        QFETCH(double, N);
        QFETCH(double, center);
        QFETCH(double, sigma);
        QFETCH(double, offset);
        QList<double> y(200, 0.0);
        // For example, sigma 7 gives W = 12, so the centre 50 yields start 38 and 25 values. The
        // threshold at half the height above the offset lets the walks run down to the cut.
        const int W = int(1.8 * sigma);
        addPeak(y, N, center, sigma, offset, W);
        const double threshold = offset + 0.5 * N;
        const QList<PeakSearch::Gaussian> records = PeakSearch(y, 0, 200, threshold, 3, true).exec();
        QCOMPARE(records.size(), 1);
        const PeakSearch::Gaussian &g = records.first();
        QCOMPARE(g.start, int(std::lround(center)) - W);
        QCOMPARE(int(g.values.size()), 2 * W + 1);
        QVERIFY2(std::fabs(g.N - N) < 1e-6 * N, qPrintable(QString::number(g.N)));
        QVERIFY2(std::fabs(g.center - center) < 1e-6, qPrintable(QString::number(g.center)));
        QVERIFY2(std::fabs(g.sigma - sigma) < 1e-6, qPrintable(QString::number(g.sigma)));
        QVERIFY2(std::fabs(g.offset - offset) < 1e-6 * N, qPrintable(QString::number(g.offset)));
    }

    void severalPeaksInOrder()
    {
        QList<double> y(256, 0.0);
        addPeak(y, 300, 40, 5, 3, 9);
        addPeak(y, 900, 128.5, 8, 3, 15);
        addPeak(y, 600, 200, 6, 3, 10);
        // A threshold of 200 is below all three heights. Records must come back in scan order,
        // which here is ascending centre.
        const QList<PeakSearch::Gaussian> records = PeakSearch(y, 0, 256, 200, 3, true).exec();
        QCOMPARE(records.size(), 3);
        const double centers[3] = { 40, 128.5, 200 };
        const double sigmas[3] = { 5, 8, 6 };
        for (int k = 0; k < 3; ++k) {
            QVERIFY(std::fabs(records[k].center - centers[k]) < 1e-6);
            QVERIFY(std::fabs(records[k].sigma - sigmas[k]) < 1e-6);
        }
    }

    // A flat-topped region makes the base line want to go below 0: the offset
    // pegs at exactly 0 and the height sags, so the region is fitted again
    // with the height held up.
    void refitWhenOffsetPegs()
    {
        const QList<double> y { 0, 10, 50, 50, 50, 100, 50, 50, 50, 10, 0 };
        const int start = 1;
        // The region is indices 1 to 9, from the 10 to the 10, with m = 9.
        const QList<double> region = y.mid(1, 9);
        const double threshold = 45;
        double p[4];
        QVERIFY(firstFit(start, region, threshold, p) >= 1);
        QVERIFY(p[3] == 0.0); // exactly on the limit, not a rounding error away
        // 95 is 0.95 of the region's maximum 100. The height the first fit reaches stays below it,
        // and PeakSearch's final N must reach it.
        QVERIFY(p[0] + p[3] < 0.95 * 100);

        const QList<PeakSearch::Gaussian> records = PeakSearch(y, 0, 11, threshold, 0, true).exec();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().start, start);
        QVERIFY2(records.first().N >= 95 - 1e-9, qPrintable(QString::number(records.first().N)));
    }

    void noRefitWithOffset()
    {
        QList<double> y(100, 0.0);
        addPeak(y, 400, 50, 6, 10, 10);
        double p[4];
        // The cut peak covers bins 40 to 60, which is 21 values. The threshold 210 lies above the
        // offset plus half the height.
        const QList<double> region = y.mid(40, 21);
        QVERIFY(firstFit(40, region, 210, p) >= 1);
        QVERIFY(p[3] > 0);
        const QList<PeakSearch::Gaussian> records = PeakSearch(y, 0, 100, 210, 3, true).exec();
        QCOMPARE(records.size(), 1);
        // Because the first fit leaves the offset above 0, PeakSearch's record must match that
        // fit, with no refit.
        QCOMPARE(records.first().N, p[0]);
        QCOMPARE(records.first().offset, p[3]);
    }

    void unboundedExec()
    {
        QList<double> y(60, 0.0);
        for (int i = 0; i < 60; ++i)
            y[i] = gaussAt(i, 50, 31.2, 4.5, 2);
        PeakSearch::Gaussian init;
        init.N = 40;
        init.center = 29;
        init.sigma = 6;
        init.offset = 0;
        PeakSearch::Gaussian result;
        // This form fits the range 10 to 49 from the given start values, with no threshold or
        // walk. The width's sign is not fixed, so only its absolute value is compared.
        QVERIFY(PeakSearch(y, 10, 50).exec(init, result));
        QCOMPARE(result.start, 10);
        QCOMPARE(result.values, y.mid(10, 40));
        QVERIFY(std::fabs(result.center - 31.2) < 1e-6);
        QVERIFY(std::fabs(std::fabs(result.sigma) - 4.5) < 1e-6);

        PeakSearch::Gaussian untouched;
        untouched.N = 123;
        // An empty range returns false and leaves the output record as it was.
        QVERIFY(!PeakSearch(y, 20, 20).exec(init, untouched));
        QCOMPARE(untouched.N, 123.0);
    }

    void staticIndexEstimatorIgnoresLast()
    {
        QList<double> y;
        for (int i = 0; i < 40; ++i)
            y << gaussAt(i, 80, 18.4, 3.0, 1);
        y << 1.0e6; // takes no part
        PeakSearch::Gaussian g;
        QVERIFY(PeakSearch::peakSearch(y, g));
        QCOMPARE(g.start, 0);
        // The estimator uses all but the last value, so the large final entry does not affect the
        // fit.
        QCOMPARE(int(g.values.size()), 40);
        QVERIFY(std::fabs(g.center - 18.4) < 1e-6);
        QVERIFY(std::fabs(g.N - 80) < 1e-6);
    }

    void staticXYEstimator()
    {
        QList<double> x, y;
        for (int i = 0; i < 41; ++i) {
            x << 100 + 0.25 * i;
            y << gaussAt(x.last(), 10, 105.1, 1.2, 0.5);
        }
        PeakSearch::Gaussian g;
        QVERIFY(PeakSearch::peakSearch(x, y, g));
        // In the x/y form the record's values hold the x positions, not the y values.
        QCOMPARE(g.values, x);
        QVERIFY(std::fabs(g.center - 105.1) < 1e-6);
        QVERIFY(std::fabs(std::fabs(g.sigma) - 1.2) < 1e-6);
    }

    void xyForm()
    {
        QList<double> x, y;
        for (int i = 0; i < 120; ++i) {
            x << -3.0 + 0.05 * i;
            y << 0.0;
        }
        for (int i = 20; i <= 50; ++i)
            y[i] = gaussAt(x[i], 200, x[35] + 0.01, 0.3, 4);
        for (int i = 70; i <= 100; ++i)
            y[i] = gaussAt(x[i], 100, x[85], 0.25, 4);
        // A threshold of 60 is below both heights plus offset. The first region must span exactly
        // x[20] to x[50], where the cut peak is nonzero.
        const QList<PeakSearch::Gaussian> records = PeakSearch(x, y, 60, 3, true).exec();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[0].values, x.mid(20, 31));
        QVERIFY(std::fabs(records[0].center - (x[35] + 0.01)) < 1e-6);
        QVERIFY(std::fabs(records[1].center - x[85]) < 1e-6);
    }
};

VZ_TEST_MAIN(TestPeakSearch)
#include "tst_peaksearch.moc"
