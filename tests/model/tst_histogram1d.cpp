/*
 * Checks Histogram1D, a binning that also stores values. set() with range, width and count fixes
 * the binning, and allocate() makes zeroed bins that add() and set(bin, value) fill. sum(),
 * value() and binCenter() read the bins back. release() frees the bins but keeps the binning. The
 * tests check that sum() follows the bins actually held, not the current count.
 */
#include "histogram1d.h"
#include "testmain.h"

#include <climits>
#include <new>

class TestHistogram1D : public QObject
{
    Q_OBJECT
private slots:
    void allocateZeroes();
    void allocateFails_data();
    void allocateFails();
    void sum_data();
    void sum();
    void binCenter_data();
    void binCenter();
    void emptyRange();
    void sumIgnoresLaterBinningChange();
    void bothSetsCallable();
};

void TestHistogram1D::allocateZeroes()
{
    Histogram1D h;
    h.set(0, 10, 1, -1);
    h.allocate();
    for (int i = 0; i < h.count(); ++i)
        h.add(i, i + 1.0);
    h.underflow = 3;
    h.overflow = 4;
    // add accumulates onto zero: bin i received i + 1, so bin 9 holds 10.
    QCOMPARE(h.value(9), 10.0);
    // A second allocate() zeroes the bins and both out-of-range counters.
    h.allocate();
    for (int i = 0; i < h.count(); ++i)
        QCOMPARE(h.value(i), 0.0);
    QCOMPARE(h.underflow, 0.0);
    QCOMPARE(h.overflow, 0.0);
    QCOMPARE(h.sum(), 0.0);
}

void TestHistogram1D::allocateFails_data()
{
    QTest::addColumn<double>("width");
    QTest::newRow("zero width") << 0.0;
    QTest::newRow("negative width") << -1.0;
}

void TestHistogram1D::allocateFails()
{
    QFETCH(double, width);
    Histogram1D h;
    h.set(0, 10, 1, -1);
    h.allocate();
    h.add(2, 1.0);
    h.underflow = 5;
    h.overflow = 6;
    h.set(0, 10, width, -1);
    // A zero or negative width leaves a negative count, which allocate() reports as
    // std::bad_alloc.
    QVERIFY(h.count() < 0);
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, h.allocate());
    // No counts are held afterwards; the out-of-range counters stay.
    QCOMPARE(h.sum(), 0.0);
    QCOMPARE(h.underflow, 5.0);
    QCOMPARE(h.overflow, 6.0);
}

void TestHistogram1D::sum_data()
{
    QTest::addColumn<QList<double>>("bins");
    QTest::addColumn<double>("expected");
    QTest::newRow("mixed") << QList<double> { 1, 2.5, 0 } << 3.5;
    QTest::newRow("single") << QList<double> { 7 } << 7.0;
    QTest::newRow("none") << QList<double> {} << 0.0;
}

void TestHistogram1D::sum()
{
    QFETCH(QList<double>, bins);
    QFETCH(double, expected);
    Histogram1D h;
    h.set(0, double(bins.size()), 1, int(bins.size()));
    h.allocate();
    // The two-argument set() stores a bin value. With an empty list the count is 0 and the sum
    // over no bins is 0.
    for (int i = 0; i < bins.size(); ++i)
        h.set(i, bins.at(i));
    QCOMPARE(h.sum(), expected);
    // After release() no bins are held, so sum() gives 0.
    h.release();
    QCOMPARE(h.sum(), 0.0);
    QCOMPARE(h.count(), int(bins.size())); // the binning stays
}

void TestHistogram1D::binCenter_data()
{
    QTest::addColumn<int>("bin");
    QTest::addColumn<double>("expected");
    QTest::newRow("first") << 0 << -0.75;
    QTest::newRow("last") << 3 << 0.75;
}

void TestHistogram1D::binCenter()
{
    QFETCH(int, bin);
    QFETCH(double, expected);
    Histogram1D h;
    h.set(-1, 1, 0.5, -1);
    QCOMPARE(h.count(), 4);
    // Bins are 0.5 wide from -1. Bin 0 runs from -1 to -0.5 with centre -0.75, and bin 3 runs from
    // 0.5 to 1 with centre 0.75.
    QCOMPARE(h.binCenter(bin), expected);
}

void TestHistogram1D::emptyRange()
{
    Histogram1D h;
    h.set(5, 5, 1, -1);
    h.allocate();
    int index = -1;
    // min equal to max gives no bins, so even min itself misses.
    QVERIFY(!h.indexOf(5, &index));
    QVERIFY(!h.indexOf(4.5, &index));
    QCOMPARE(h.sum(), 0.0);
}

// Widening the binning without a new allocation must not make sum() read
// past the bins held.
void TestHistogram1D::sumIgnoresLaterBinningChange()
{
    Histogram1D h;
    h.set(0, 3, 1, -1);
    h.allocate();
    h.add(0, 1);
    h.add(2, 2);
    h.set(0, 100, 1, -1);
    // Only the three bins held are summed: 1 + 2.
    QCOMPARE(h.sum(), 3.0);
}

void TestHistogram1D::bothSetsCallable()
{
    Histogram1D h;
    h.set(0.0, 995e-9, 1e-9, 995);
    h.allocate();
    // The bin setter set(int, double) is chosen here, not the binning overload, so bin 994 is
    // written and the count of 995 stays.
    h.set(994, 12.5);
    QCOMPARE(h.count(), 995);
    QCOMPARE(h.value(994), 12.5);
}

VZ_TEST_MAIN(TestHistogram1D)
#include "tst_histogram1d.moc"
