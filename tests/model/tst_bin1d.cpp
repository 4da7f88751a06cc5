/*
 * Checks Bin1D, which divides a range [min, max] into bins of one width: how many bins set()
 * yields, and which bin indexOf() reports for a value. Each *_data function lists rows that the
 * matching slot fetches. The slot then builds a fresh Bin1D with set() and compares the results.
 * The last pair sweeps whole-number times over several sampling intervals and checks that
 * floating-point edges put each time in the same bin as the integer quotient.
 */
#include "bin1d.h"
#include "testmain.h"

#include <climits>
#include <cmath>
#include <limits>

class TestBin1D : public QObject
{
    Q_OBJECT
private slots:
    void binCount_data();
    void binCount();
    void lookup_data();
    void lookup();
    void indexUntouchedOnMiss();
    void timeBinsFollowIntegerArithmetic_data();
    void timeBinsFollowIntegerArithmetic();
};

void TestBin1D::binCount_data()
{
    // The columns are the range ends, the bin width, a count passed to set() (-1 lets Bin1D derive
    // it) and the count expected back.
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("expected");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("whole widths") << 0.0 << 10.0 << 1.0 << -1 << 10;
    // 10 / 3 is 3.33, so the expected 4 keeps a partial last bin covering [9, 12).
    QTest::newRow("width not dividing the range") << 0.0 << 10.0 << 3.0 << -1 << 4;
    QTest::newRow("default charge") << -1e-10 << 1e-10 << 1e-12 << -1 << 200;
    QTest::newRow("default voltage") << -0.1 << 0.1 << 0.001 << -1 << 200;
    // The products the analyser passes: the quotient lands just above 100.
    QTest::newRow("time 1 GS/s") << 0 * 1e-9 << 1000 * 1e-9 << 10 * 1e-9 << -1 << 101;
    QTest::newRow("time 10/3 GS/s") << 0 * 3e-10 << 1000 * 3e-10 << 10 * 3e-10 << -1 << 100;
    // A count given explicitly is used as it is, not derived from the widths.
    QTest::newRow("given count kept") << 0.0 << 995 * 1e-9 << 1e-9 << 995 << 995;
    QTest::newRow("empty range") << 5.0 << 5.0 << 1.0 << -1 << 0;
    // Degenerate widths and quotients too large for an int (1 / 1e-12 is 1e12) all expect INT_MIN
    // as the count.
    QTest::newRow("zero width") << 0.0 << 10.0 << 0.0 << -1 << INT_MIN;
    QTest::newRow("NaN width") << 0.0 << 10.0 << nan << -1 << INT_MIN;
    QTest::newRow("too many bins") << 0.0 << 1.0 << 1e-12 << -1 << INT_MIN;
    // A reversed range is not rejected: (0 - 10) / 1 gives -10 bins.
    QTest::newRow("max below min") << 10.0 << 0.0 << 1.0 << -1 << -10;
}

void TestBin1D::binCount()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, width);
    QFETCH(int, given);
    QFETCH(int, expected);
    Bin1D b;
    b.set(min, max, width, given);
    QCOMPARE(b.count(), expected);
    QCOMPARE(b.min(), min);
    QCOMPARE(b.max(), max);
    // dataSize is eight bytes per bin of count(), so negative counts give negative sizes, such as
    // INT_MIN * 8 held in a qint64.
    QCOMPARE(b.dataSize(), qint64(expected) * 8);
}

void TestBin1D::lookup_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("expected"); // -1: no bin
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Bins are half-open: a value on an inner edge belongs to the bin above it, so 1.0 lands in
    // bin 1.
    QTest::newRow("at min") << 0.0 << 10.0 << 1.0 << 0.0 << 0;
    QTest::newRow("inside first") << 0.0 << 10.0 << 1.0 << 0.999 << 0;
    QTest::newRow("inner edge") << 0.0 << 10.0 << 1.0 << 1.0 << 1;
    QTest::newRow("last bin") << 0.0 << 10.0 << 1.0 << 9.5 << 9;
    QTest::newRow("just below max") << 0.0 << 10.0 << 1.0 << 9.999999 << 9;
    // With whole widths, max is the upper edge of bin 9 and has no bin. With a partial last bin
    // (0..10 by 3), max lies inside bin 3 and is found, while 11, also inside that bin, is past
    // max and misses.
    QTest::newRow("at max, whole widths") << 0.0 << 10.0 << 1.0 << 10.0 << -1;
    QTest::newRow("above max") << 0.0 << 10.0 << 1.0 << 10.0001 << -1;
    QTest::newRow("below min") << 0.0 << 10.0 << 1.0 << -0.0001 << -1;
    QTest::newRow("NaN") << 0.0 << 10.0 << 1.0 << nan << -1;
    QTest::newRow("+inf") << 0.0 << 10.0 << 1.0 << inf << -1;
    QTest::newRow("-inf") << 0.0 << 10.0 << 1.0 << -inf << -1;
    QTest::newRow("at max, partial last bin") << 0.0 << 10.0 << 3.0 << 10.0 << 3;
    QTest::newRow("past max inside last bin") << 0.0 << 10.0 << 3.0 << 11.0 << -1;
    QTest::newRow("negative range, at min") << -1.0 << 1.0 << 0.5 << -1.0 << 0;
    QTest::newRow("negative range, edge") << -1.0 << 1.0 << 0.5 << -0.5 << 1;
    QTest::newRow("charge at max") << -1e-10 << 1e-10 << 1e-12 << 1e-10 << -1;
    // (0.9999e-10 + 1e-10) / 1e-12 is 199.99, which falls in the last of the 200 bins.
    QTest::newRow("charge just below max") << -1e-10 << 1e-10 << 1e-12 << 0.9999e-10 << 199;
    QTest::newRow("voltage at max") << -0.1 << 0.1 << 0.001 << 0.1 << -1;
    QTest::newRow("voltage at min") << -0.1 << 0.1 << 0.001 << -0.1 << 0;
    QTest::newRow("empty range") << 5.0 << 5.0 << 1.0 << 5.0 << -1;
    // Whenever set() gives no positive count, every lookup misses.
    QTest::newRow("zero width") << 0.0 << 10.0 << 0.0 << 5.0 << -1;
    QTest::newRow("negative width") << 0.0 << 10.0 << -1.0 << 5.0 << -1;
    QTest::newRow("NaN width") << 0.0 << 10.0 << nan << 5.0 << -1;
    QTest::newRow("huge quotient") << 0.0 << 1.0 << 1e-300 << 0.5 << -1;
}

void TestBin1D::lookup()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, width);
    QFETCH(double, x);
    QFETCH(int, expected);
    Bin1D b;
    b.set(min, max, width, -1);
    // The index starts at -7, so a found index is known to come from indexOf. It is only compared
    // when the lookup succeeds.
    int index = -7;
    const bool found = b.indexOf(x, &index);
    QCOMPARE(found, expected >= 0);
    if (found)
        QCOMPARE(index, expected);
}

void TestBin1D::indexUntouchedOnMiss()
{
    Bin1D b;
    b.set(0, 10, 1, -1);
    int index = 42;
    // 11 is past max, so the lookup must fail and leave the caller's 42 in place.
    QVERIFY(!b.indexOf(11, &index));
    QCOMPARE(index, 42);
}

// Times are whole multiples k of the sampling interval dt, and so are the
// edges; every time must land in the bin that (k - min) / width gives in
// integer arithmetic, at every sampling rate.
void TestBin1D::timeBinsFollowIntegerArithmetic_data()
{
    QTest::addColumn<double>("dt");
    QTest::addColumn<int>("timeMin");
    QTest::addColumn<int>("timeMax");
    QTest::addColumn<int>("timeWidth");
    const double rates[] = { 1e-9, 5e-10, 3e-10, 1e-9 * 0.2 };
    const char *rateNames[] = { "1 GS/s", "2 GS/s", "10/3 GS/s", "5 GS/s" };
    const int widths[] = { 1, 3, 7, 10 };
    const int mins[] = { 0, 5, 17 };
    // 4 rates × 4 widths × 3 minima give 48 rows, each with a range ending at time 994.
    for (int r = 0; r < 4; ++r)
        for (int w : widths)
            for (int m : mins)
                QTest::addRow("%s min %d width %d", rateNames[r], m, w) << rates[r] << m << 994 << w;
    // With min 0, max 1000 and width 10, count() is 101 (see binCount), so k = 1000 lands in bin
    // 100.
    QTest::newRow("default 1 GS/s") << 1e-9 << 0 << 1000 << 10;
}

void TestBin1D::timeBinsFollowIntegerArithmetic()
{
    QFETCH(double, dt);
    QFETCH(int, timeMin);
    QFETCH(int, timeMax);
    QFETCH(int, timeWidth);
    Bin1D b;
    b.set(timeMin * dt, timeMax * dt, timeWidth * dt, -1);
    // Without bins, every expected index would count as a miss and the sweep would check nothing.
    QVERIFY(b.count() > 0);
    // Two steps on either side of the range also check that times just outside it miss.
    for (int k = timeMin - 2; k <= timeMax + 2; ++k) {
        int index = -1;
        const bool found = b.indexOf(k * dt, &index);
        // This is truncating integer division: min 5, width 7 and k 19 give (19 - 5) / 7 = 2.
        const int expected = k >= timeMin && k <= timeMax ? (k - timeMin) / timeWidth : -1;
        // An index at or past count() must miss. For example, min 0 and width 1 give 994 bins, and
        // k = 994 gives 994, the edge at max.
        if (expected < 0 || expected >= b.count()) {
            QVERIFY2(!found, qPrintable(QStringLiteral("k=%1 gave bin %2").arg(k).arg(index)));
        } else {
            QVERIFY2(found, qPrintable(QStringLiteral("k=%1 found no bin").arg(k)));
            QVERIFY2(index == expected,
                     qPrintable(QStringLiteral("k=%1: bin %2, expected %3").arg(k).arg(index).arg(expected)));
        }
    }
}

VZ_TEST_MAIN(TestBin1D)
#include "tst_bin1d.moc"
