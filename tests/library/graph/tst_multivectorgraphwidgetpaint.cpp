// What the multi-series graph draws: series in each style and mode, peaks and
// the threshold line. Expected pixels come from the plot rectangle of the last
// paint and the documented mapping.
#include "multivectorgraphprobe.h"
#include "testmain.h"

#include <QPointer>

#include <cmath>
#include <limits>

namespace {

using AddType = MultiVectorGraphWidget::AddType;

const QColor white(Qt::white);
const QColor closedPeakBlue(0x00, 0x41, 0xff);

// Data-to-pixel mapping of the plain X axis and the linear Y axis.
struct Mapping
{
    QRect P;
    double minX, maxX, minY, maxY;
    unsigned int resolution = 1;

    double xScale() const { return (P.right() - P.left() + 1) / (maxX - minX) * resolution; }
    double yScale() const { return (P.bottom() - P.top() + 1) / (maxY - minY); }
    int px(double i) const { return static_cast<int>((i + 0.5 - minX) * xScale() + P.left()); }
    int py(double v) const { return static_cast<int>(P.bottom() - (v - minY) * yScale()); }
};

// A graph 400 x 300 with fixed ranges (no auto-scaling), painted once.
Mapping setUp(MultiVectorGraphProbe &g, double maxX, double minY, double maxY)
{
    g.resize(400, 300);
    g.init("x", "y", maxX, maxY, false, false);
    g.setMinMaxX(0, maxX);
    g.setMinMaxY(minY, maxY);
    g.render();
    return { g.m_graphRect, 0, maxX, minY, maxY };
}

// The vertices of a peak's curve as the documented sampling places them.
QList<QPoint> peakVertices(const Mapping &m, const PeakSearch::Gaussian &g, int xOrigin)
{
    QList<QPoint> points;
    const double h = 1.5 * 2.35482 * g.sigma;
    const double xa = std::max(m.minX, g.center - h);
    const double xb = std::min(g.center + h, m.maxX);
    const double p = (m.P.right() - m.P.left() + 1) / (m.maxX - m.minX);
    const double step = 1 / p; // one pixel column
    for (int k = 0; xa + k * step < xb; ++k) {
        const double x = xa + k * step;
        const double y
            = g.N * std::exp(-0.5 * (x - g.center) * (x - g.center) / (g.sigma * g.sigma)) + g.offset;
        points << QPoint(static_cast<int>((x - m.minX) * p + xOrigin),
                         static_cast<int>(m.P.bottom() - (y - m.minY) * m.yScale()));
    }
    return points;
}

PeakSearch::Gaussian gaussian(double N, double center, double sigma, double offset)
{
    PeakSearch::Gaussian g;
    g.N = N;
    g.center = center;
    g.sigma = sigma;
    g.offset = offset;
    return g;
}

} // namespace

class TestMultiVectorGraphWidgetPaint : public QObject
{
    Q_OBJECT

private slots:
    void connectedPointsLeaveGapsOverRunsOfZeros()
    {
        MultiVectorGraphProbe g;
        g.setData(0, { 0, 0, 5, 0, 0 }, 5);
        const Mapping m = setUp(g, 5, -5, 10);
        const QImage image = g.render();
        const QColor c = MultiVectorGraphWidget::defaultColors[0];

        QCOMPARE(image.pixelColor(m.px(1), m.py(0)), c);
        QCOMPARE(image.pixelColor(m.px(2), m.py(5)), c);
        QCOMPARE(image.pixelColor(m.px(3), m.py(0)), c);
        // A line up to the peak and one down from it
        for (int x = m.px(1); x <= m.px(3); ++x)
            QVERIFY2(columnHas(image, x, m.py(5), m.py(0), c), qPrintable(QString::number(x)));
        // and nothing along the zeros before and after it.
        QCOMPARE(countInRow(image, m.py(0), m.P.left() + 1, m.px(1) - 1, c), 0);
        QCOMPARE(countInRow(image, m.py(0), m.px(3) + 1, m.P.right() - 1, c), 0);
    }

    void crossesAreFiveByFive()
    {
        MultiVectorGraphProbe g;
        g.setData(0, { 2, 6 }, 6);
        g.action("Connect Points")->toggle();
        const Mapping m = setUp(g, 2, -1, 10);
        const QImage image = g.render();
        const QColor c = MultiVectorGraphWidget::defaultColors[0];
        for (int i = 0; i < 2; ++i) {
            const int x = m.px(i);
            const int y = m.py(i == 0 ? 2 : 6);
            for (int d = -2; d <= 2; ++d) {
                QCOMPARE(image.pixelColor(x + d, y + d), c);
                QCOMPARE(image.pixelColor(x + d, y - d), c);
            }
            QVERIFY(image.pixelColor(x + 1, y) != c);
            QVERIFY(image.pixelColor(x, y + 3) != c);
        }
        // No line joins the two crosses.
        QCOMPARE(countInColumn(image, (m.px(0) + m.px(1)) / 2, m.P.top() + 1, m.P.bottom() - 1, c), 0);
    }

    void columnsReachDownToZeroAndSkipNegativeValues()
    {
        MultiVectorGraphProbe g;
        g.setData(0, { 3, -2, 6 }, 6);
        g.action("Column Chart")->toggle();
        const Mapping m = setUp(g, 3, -5, 10);
        const QImage image = g.render();
        const QColor c = MultiVectorGraphWidget::defaultColors[0];
        const int zero = m.py(0);

        for (int i : { 0, 2 }) {
            const int x = m.px(i);
            const int top = m.py(i == 0 ? 3 : 6);
            // Filled from the value down to the row of zero, about a point wide.
            for (int y = top; y <= zero; ++y)
                QCOMPARE(image.pixelColor(x, y), c);
            QVERIFY(image.pixelColor(x, top - 2) != c);
            QVERIFY(image.pixelColor(x, zero + 2) != c);
            const int x0 = static_cast<int>(x - 0.5 * m.xScale());
            QCOMPARE(image.pixelColor(x0 + 2, (top + zero) / 2), c);
            QCOMPARE(image.pixelColor(x0 + static_cast<int>(m.xScale()) - 2, (top + zero) / 2), c);
        }
        // The negative value draws nothing.
        QCOMPARE(countInColumn(image, m.px(1), zero + 1, m.P.bottom() - 1, c), 0);
    }

    void colourAndValuesFollowTheMode_data()
    {
        QTest::addColumn<int>("addType");
        QTest::addColumn<QList<int>>("hidden");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<QColor>>("colours");
        QTest::addColumn<QList<double>>("absent");

        const QColor *d = MultiVectorGraphWidget::defaultColors;
        // Series 0 {2}, 1 {3}, 8 {4}, 9 {1.5}; 16 series in groups of 8.
        QTest::newRow("none: later groups take group 0's colours")
            << 0 << QList<int> {} << QList<double> { 2, 3, 4, 1.5 }
            << QList<QColor> { d[0], d[1], d[0], d[1] } << QList<double> { 5 };
        QTest::newRow("none, series 9 hidden") << 0 << QList<int> { 9 } << QList<double> { 2, 3, 4 }
                                               << QList<QColor> { d[0], d[1], d[0] } << QList<double> { 1.5 };
        QTest::newRow("group sums in turn") << 1 << QList<int> {} << QList<double> { 5, 5.5 }
                                            << QList<QColor> { d[0], d[1] } << QList<double> { 2, 3, 4 };
        QTest::newRow("group 1 hidden by its first series")
            << 1 << QList<int> { 8 } << QList<double> { 5 } << QList<QColor> { d[0] }
            << QList<double> { 5.5 };
        QTest::newRow("channel sums") << 2 << QList<int> {} << QList<double> { 6, 4.5 }
                                      << QList<QColor> { d[0], d[1] } << QList<double> { 2, 3 };
        QTest::newRow("all, visible only, first visible colour")
            << 3 << QList<int> { 0 } << QList<double> { 8.5 } << QList<QColor> { d[1] }
            << QList<double> { 10.5 };
        QTest::newRow("all") << 3 << QList<int> {} << QList<double> { 10.5 } << QList<QColor> { d[0] }
                             << QList<double> { 8.5 };
    }

    void colourAndValuesFollowTheMode()
    {
        QFETCH(int, addType);
        QFETCH(QList<int>, hidden);
        QFETCH(QList<double>, values);
        QFETCH(QList<QColor>, colours);
        QFETCH(QList<double>, absent);

        MultiVectorGraphProbe g;
        g.resizeData(16);
        g.setData(0, { 2 }, 3);
        g.setData(1, { 3 }, 3);
        g.setData(8, { 4 }, 4);
        g.setData(9, { 1.5 }, 4);
        for (int s : hidden)
            g.setEnable(s, false);
        g.setAddType(static_cast<AddType>(addType));
        g.action("Connect Points")->toggle();
        const Mapping m = setUp(g, 1, -1, 12);
        const QImage image = g.render();

        for (int k = 0; k < values.size(); ++k)
            QCOMPARE(image.pixelColor(m.px(0), m.py(values[k])), colours[k]);
        for (double v : absent) {
            const QColor seen = image.pixelColor(m.px(0), m.py(v));
            QVERIFY2(seen == QColor(Qt::black) || seen == QColor(64, 64, 64), qPrintable(seen.name()));
        }
    }

    void allHiddenDrawsNothing()
    {
        MultiVectorGraphProbe g;
        g.setData(0, { 2, 3 }, 3);
        for (int s = 0; s < 8; ++s)
            g.setEnable(s, false);
        g.setAddType(MultiVectorGraphWidget::AddAll);
        const Mapping m = setUp(g, 2, -1, 4);
        const QImage image = g.render();
        QCOMPARE(countInRow(image, m.py(2), m.P.left() + 1, m.P.right() - 1, QColor(Qt::white)), 0);
        QCOMPARE(countInRow(image, m.py(2), m.P.left() + 1, m.P.right() - 1,
                            MultiVectorGraphWidget::defaultColors[0]),
                 0);
    }

    void onlyPointsOfTheViewAreDrawn()
    {
        MultiVectorGraphProbe g;
        g.action("Connect Points")->toggle();
        QImage image(240, 60, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setPen(Qt::white);
        g.paintData(painter, QList<double>(10, 5.0), 10, 2.3, 7.6, 1, 100, 50);
        painter.end();
        // Point i sits at (i + 0.5 - 2.3) * 10 + 100, row 50 - 5.
        for (int i = 0; i < 10; ++i) {
            const int x = static_cast<int>((i + 0.5 - 2.3) * 10 + 100);
            QCOMPARE(image.pixelColor(x, 45) == white, i >= 2 && i <= 7);
        }
    }

    // The program's histogram widget reads the sum of what it drew.
    void paintDataReturnsTheSumOfTheDrawnValues()
    {
        MultiVectorGraphProbe g;
        QImage image(240, 60, QImage::Format_RGB32);
        QPainter painter(&image);
        const QList<double> values { 1, 2, 4, 8, 16, 32, 64 };
        QCOMPARE(g.paintData(painter, values, 10, 1.5, 3.2, 1, 100, 50), 2.0 + 4 + 8);
        QCOMPARE(g.paintData(painter, values, 10, 0, 7, 1, 100, 50), 127.0);
        QCOMPARE(g.paintData(painter, values, 10, 9, 12, 1, 100, 50), 0.0);
        painter.end();
    }

    void resolutionWidensEachPoint()
    {
        MultiVectorGraphProbe g;
        g.setData(0, { 1, 2, 3, 4 }, 4);
        g.setResolution(2);
        g.action("Connect Points")->toggle();
        Mapping m = setUp(g, 8, -1, 5);
        m.resolution = 2;
        const QImage image = g.render();
        for (int i = 0; i < 4; ++i)
            QCOMPARE(image.pixelColor(m.px(i), m.py(i + 1)), MultiVectorGraphWidget::defaultColors[0]);
    }

    void mappedXPlacesPointsThroughTheFunction()
    {
        MultiVectorGraphProbe g;
        // Data position k is at X = 2k + 10, so the view's minimum 0 is at k = -5.
        g.setFuncX2Plot([](double k, void *) { return 2 * k + 10; },
                        [](double x, void *) { return (x - 10) / 2; });
        g.setData(0, { 1, 2, 3 }, 3);
        g.action("Connect Points")->toggle();
        const Mapping m = setUp(g, 10, -1, 4);
        const QImage image = g.render();
        const double width = m.P.right() - m.P.left() + 1;
        for (int i = 0; i < 3; ++i) {
            const double X = 2 * (i - 5) + 10;
            const int x = static_cast<int>(X * width / 10 + m.P.left());
            QCOMPARE(image.pixelColor(x, m.py(i + 1)), MultiVectorGraphWidget::defaultColors[0]);
        }
    }

    void logAxisWithoutADecadeKeepsPointsOnTheBottomRow()
    {
        MultiVectorGraphProbe g;
        g.setData(0, { 1, 1.5, 0.7 }, 2);
        g.resize(400, 300);
        g.init("x", "y", 3, 2, false, false);
        g.setMinMaxX(0, 3);
        g.setLogScaleY(true);
        g.setMinMaxY(0.5, 1.2);
        g.render();
        const QRect P = g.m_graphRect;
        const QImage image = g.render();
        const double xs = (P.right() - P.left() + 1) / 3.0;
        for (int i = 0; i < 3; ++i)
            QCOMPARE(image.pixelColor(static_cast<int>((i + 0.5) * xs + P.left()), P.bottom()),
                     MultiVectorGraphWidget::defaultColors[0]);
    }

    void peaksWithoutTheDialogAreBlueCurves()
    {
        MultiVectorGraphProbe g;
        g.setData(0, QList<double>(50, 0.0), 1);
        const Mapping m = setUp(g, 50, -1, 10);
        const PeakSearch::Gaussian peak = gaussian(6, 25, 2, 1);
        g.showPeak(peak);
        g.m_peakThreshold = 4;
        const QImage image = g.render();

        const QList<QPoint> vertices = peakVertices(m, peak, static_cast<int>(m.P.left() + 0.5 * m.xScale()));
        QVERIFY(vertices.size() > 20);
        for (int k = 1; k + 1 < vertices.size(); ++k)
            QCOMPARE(image.pixelColor(vertices[k]), closedPeakBlue);
        // No threshold line without the dialog.
        QCOMPARE(countInRow(image, m.py(4), m.P.left() + 1, m.P.right() - 1, white), 0);
        // Nothing beyond 1.5 FWHM of the centre.
        const int beyond = m.px(25 + 8);
        QCOMPARE(countInColumn(image, beyond, m.P.top() + 1, m.P.bottom() - 1, closedPeakBlue), 0);
    }

    // On a logarithmic Y axis the fitted curve is mapped through the axis like
    // the data: its top lies at log10 of the peak height, and it never shoots
    // up to the top edge.
    void logAxisMapsPeaksThroughTheAxis()
    {
        MultiVectorGraphProbe g;
        g.setData(0, QList<double>(50, 1.0), 1);
        g.resize(400, 300);
        g.init("x", "y", 50, 10000, false, false);
        g.setMinMaxX(0, 50);
        g.setLogScaleY(true);
        g.setMinMaxY(1, 10000);
        g.showPeak(gaussian(1000, 25, 2, 0));
        g.render();
        const QRect P = g.m_graphRect;
        const QImage image = g.render();
        const int peakRow = static_cast<int>(P.bottom() - 3.0 * (P.bottom() - P.top() + 1) / 4.0);
        const ColourExtent e = colourExtent(image, closedPeakBlue, P);
        QVERIFY(e.inside);
        QVERIFY2(std::abs(e.top - peakRow) <= 2,
                 qPrintable(QString("top %1, peak %2").arg(e.top).arg(peakRow)));
    }

    void openDialogDrawsThresholdAndWhitePeaks()
    {
        MultiVectorGraphProbe g;
        g.setData(0, QList<double>(50, 0.0), 1);
        const Mapping m = setUp(g, 50, -1, 10);
        g.action("Peak Search")->trigger();
        QPointer<QWidget> dialog = g.peakDialog();
        QVERIFY(dialog);

        const PeakSearch::Gaussian first = gaussian(6, 15, 2, 1);
        const PeakSearch::Gaussian second = gaussian(6, 35, 2, 1);
        g.m_peaks = { first, second };
        g.m_peakThreshold = 4;
        g.m_selectedPeak = 1;
        const QImage image = g.render();

        // Dashed: part of the row, not all of it.
        const int row = m.py(4);
        const int span = m.P.right() - m.P.left() - 1;
        const int dashes = countInRow(image, row, m.P.left() + 1, m.P.right() - 1, white);
        QVERIFY2(dashes > span / 4 && dashes < span * 9 / 10, qPrintable(QString::number(dashes)));

        const int xOrigin = static_cast<int>(m.P.left() + 0.5 * m.xScale());
        const QList<QPoint> thin = peakVertices(m, first, xOrigin);
        for (int k = 1; k + 1 < thin.size(); ++k) {
            if (thin[k].y() != row)
                QCOMPARE(image.pixelColor(thin[k]), white);
        }
        // The selected peak is twice as thick at its flat top.
        const QPoint apexThin = thin[thin.size() / 2];
        const QList<QPoint> thick = peakVertices(m, second, xOrigin);
        const QPoint apexThick = thick[thick.size() / 2];
        QCOMPARE(countInColumn(image, apexThin.x(), apexThin.y() - 4, apexThin.y() + 4, white), 1);
        QCOMPARE(countInColumn(image, apexThick.x(), apexThick.y() - 4, apexThick.y() + 4, white), 2);

        // Closing the dialog clears the peaks; the graph draws neither peaks
        // nor threshold.
        dialog->close();
        QTRY_VERIFY(!dialog);
        QVERIFY(g.m_peaks.isEmpty());
        const QImage after = g.render();
        QCOMPARE(countInRow(after, row, m.P.left() + 1, m.P.right() - 1, white), 0);
        QCOMPARE(countInColumn(after, apexThick.x(), m.P.top() + 1, m.P.bottom() - 1, white), 0);
    }

    void openDialogWithoutPeaksDrawsNoThreshold()
    {
        MultiVectorGraphProbe g;
        g.setData(0, QList<double>(50, 0.0), 1);
        const Mapping m = setUp(g, 50, -1, 10);
        g.action("Peak Search")->trigger();
        g.m_peakThreshold = 4;
        const QImage image = g.render();
        QCOMPARE(countInRow(image, m.py(4), m.P.left() + 1, m.P.right() - 1, white), 0);
    }

    void displayPointsDrawsTheFittedValues()
    {
        MultiVectorGraphProbe g;
        g.setData(0, QList<double>(50, 0.0), 1);
        const Mapping m = setUp(g, 50, -1, 10);
        g.action("Peak Search")->trigger();
        PeakSearch::Gaussian peak = gaussian(6, 12, 2, 1);
        peak.start = 10;
        peak.values = { 2, 5, 3 };
        g.m_peaks = { peak };
        g.m_displayPoints = true;
        const QImage image = g.render();
        for (int k = 0; k < 3; ++k) {
            const int x = m.px(10 + k);
            const int y = m.py(peak.values[k]);
            for (const QPoint &p : { QPoint(x - 1, y - 1), QPoint(x, y - 1), QPoint(x - 1, y), QPoint(x, y) })
                QCOMPARE(image.pixelColor(p), white);
            QVERIFY(image.pixelColor(x + 2, y) != white);
            QVERIFY(image.pixelColor(x, y + 2) != white);
        }
        // Points instead of the curve: nothing at the curve's apex.
        QVERIFY(image.pixelColor(m.px(12) - 1, m.py(7)) != white);
    }

    // Values and peaks from callers may be anything; painting must end and
    // draw what it can.
    void nonFiniteValuesNeverHangPainting()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        MultiVectorGraphProbe g;
        g.setData(0, { 1, nan, 1, 2, inf, 2 }, nan);
        const Mapping m = setUp(g, 6, -1, 4);
        const QImage image = g.render();
        const QColor c = MultiVectorGraphWidget::defaultColors[0];
        // The line stops at a missing value and starts again after it.
        QCOMPARE(image.pixelColor(m.px(2), m.py(1)), c);
        QCOMPARE(image.pixelColor(m.px(3), m.py(2)), c);
        QCOMPARE(countInRow(image, m.py(1), m.P.left() + 1, m.px(2) - 1, c), 0);
        QCOMPARE(countInRow(image, m.py(2), m.px(3) + 1, m.P.right() - 1, c), 0);

        g.showPeak(gaussian(nan, 2, 1, 0));
        g.m_peaks << gaussian(1, 2, nan, 0) << gaussian(1, inf, 1, 0) << gaussian(1, 2, inf, 0);
        g.render();

        for (int type = 0; type <= 3; ++type) {
            g.setAddType(static_cast<AddType>(type));
            g.action("Column Chart")->toggle();
            g.render();
        }
        // A view so narrow for its magnitude that one pixel's step is lost in
        // rounding, and a reversed one.
        g.showPeak(gaussian(1, 1e15, 1e6, 0));
        g.setMinMaxX(1e15, 1e15 + 1);
        g.render();
        g.setMinMaxX(10, 0);
        g.render();
        g.setMinMaxX(0, 0);
        g.setMinMaxY(0, 0);
        g.render();
    }
};

VZ_TEST_MAIN(TestMultiVectorGraphWidgetPaint)
#include "tst_multivectorgraphwidgetpaint.moc"
