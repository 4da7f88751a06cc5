/*
 * Checks Bin2D, which keeps a separate binning for each axis, and Histogram2D, which adds a value
 * grid of xCount() × yCount() cells. setX() and setY() fix the axes. allocate() builds a zeroed
 * grid that add() and set() fill, and release() frees it. A bad width on either axis makes
 * allocate() throw std::bad_alloc.
 */
#include "histogram2d.h"
#include "testmain.h"

#include <new>

class TestHistogram2D : public QObject
{
    Q_OBJECT
private slots:
    void axesComputeTheirCounts_data();
    void axesComputeTheirCounts();
    void allocateFillAndClear();
    void allocateFails_data();
    void allocateFails();
    void axisLookups();
    void metaObject();
};

void TestHistogram2D::axesComputeTheirCounts_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("expected");
    QTest::newRow("tenths") << 0.0 << 1.0 << 0.1 << 10;
    QTest::newRow("partial") << 0.0 << 10.0 << 3.0 << 4;
    QTest::newRow("time 1 GS/s") << 0.0 << 1000 * 1e-9 << 10 * 1e-9 << 101;
}

void TestHistogram2D::axesComputeTheirCounts()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, width);
    QFETCH(int, expected);
    Bin2D b;
    // Each axis derives its own count: 1 / 0.1 gives 10, and 10 / 3 rounds up to 4.
    b.setX(min, max, width);
    b.setY(-1, 1, 0.5);
    QCOMPARE(b.xCount(), expected);
    QCOMPARE(b.yCount(), 4);
    QCOMPARE(b.xMin(), min);
    QCOMPARE(b.xMax(), max);
    QCOMPARE(b.xWidth(), width);
    QCOMPARE(b.yMin(), -1.0);
    QCOMPARE(b.yMax(), 1.0);
    QCOMPARE(b.yWidth(), 0.5);
    // Eight bytes per cell of the whole grid, e.g. 10 × 4 × 8 = 320.
    QCOMPARE(b.dataSize(), qint64(expected) * 4 * 8);
}

void TestHistogram2D::allocateFillAndClear()
{
    Histogram2D h;
    h.setX(0, 3, 1);
    h.setY(-1, 1, 0.5);
    h.allocate();
    h.add(2, 3, 1.0);
    h.add(2, 3, 1.0);
    h.set(0, 1, 7.5);
    // add accumulates (1 + 1), while set overwrites.
    QCOMPARE(h.value(2, 3), 2.0);
    QCOMPARE(h.value(0, 1), 7.5);
    // Bin 2 of 0..3 by 1 is centred at 2.5, and bin 0 of -1..1 by 0.5 at -0.75.
    QCOMPARE(h.xBinCenter(2), 2.5);
    QCOMPARE(h.yBinCenter(0), -0.75);
    h.allocate();
    for (int x = 0; x < h.xCount(); ++x)
        for (int y = 0; y < h.yCount(); ++y)
            QCOMPARE(h.value(x, y), 0.0);
    h.release();
    h.release(); // harmless when nothing is held
}

void TestHistogram2D::allocateFails_data()
{
    QTest::addColumn<double>("xWidth");
    QTest::addColumn<double>("yWidth");
    QTest::newRow("bad X") << 0.0 << 1.0;
    QTest::newRow("bad Y") << 1.0 << 0.0;
}

void TestHistogram2D::allocateFails()
{
    QFETCH(double, xWidth);
    QFETCH(double, yWidth);
    Histogram2D h;
    h.setX(0, 4, xWidth);
    h.setY(0, 4, yWidth);
    // A zero width on either axis makes allocate() throw.
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, h.allocate());
    // Whatever was made is freed by release() or the destructor (the
    // sanitizer build checks for leaks).
    h.release();
    // After release(), a retry fails the same way.
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, h.allocate());
}

void TestHistogram2D::axisLookups()
{
    Bin2D b;
    b.setX(0, 10, 1);
    b.setY(-1, 1, 0.5);
    int ix = -1;
    int iy = -1;
    QVERIFY(b.xIndexOf(3.5, &ix));
    QCOMPARE(ix, 3);
    QVERIFY(b.yIndexOf(-0.5, &iy));
    QCOMPARE(iy, 1);
    // 10 is the upper edge of the last x bin, and 1.5 lies past the y range.
    QVERIFY(!b.xIndexOf(10, &ix));
    QVERIFY(!b.yIndexOf(1.5, &iy));
}

void TestHistogram2D::metaObject()
{
    Histogram2D h;
    // The test expects a Histogram2D to report the class name Bin2D.
    QCOMPARE(QString::fromLatin1(h.metaObject()->className()), QStringLiteral("Bin2D"));
}

VZ_TEST_MAIN(TestHistogram2D)
#include "tst_histogram2d.moc"
