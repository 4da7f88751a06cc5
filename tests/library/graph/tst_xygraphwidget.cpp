/*
 * Unit tests for XYGraphWidget, driven through XYGraphProbe so the tests can read and set the
 * widget's members directly. Data-driven cases check the static helpers that round an axis
 * maximum, pick tick positions and take logarithms, including zero, reversed, huge and non-finite
 * input. Instance tests check defaults, the interplay of init with manual and log axes, and which
 * setters mark the graph dirty. They also check that the auto-scale flags follow their menu
 * actions and that pixel-to-data mapping is exactly invertible. Each test builds its own probe,
 * but the background colour is a static shared by all graphs.
 */
#include "testmain.h"
#include "xygraphprobe.h"

#include <cmath>
#include <limits>

using DoubleList = QList<double>;

namespace {

// Used to feed the helpers infinite input, which must pass through or yield an empty result rather
// than loop.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Relative tolerance of 1e-9 of the larger magnitude, floored at 1 so it becomes absolute near
// zero: near(1e12, 1e12 + 500) passes (limit 1000), and near(0, 1e-10) passes (limit 1e-9).
bool near(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max({ 1.0, std::fabs(a), std::fabs(b) });
}

// Prints with 12 significant digits so failure messages show tick values that are close but still
// distinct.
QString describe(const DoubleList &list)
{
    QStringList parts;
    for (double v : list)
        parts << QString::number(v, 'g', 12);
    return "{" + parts.join(", ") + "}";
}

} // namespace

class TestXYGraphWidget : public QObject
{
    Q_OBJECT
private slots:
    // m_backGroundColor is a static; the export tests change it in init() and restore black in
    // cleanup(), so this check depends on that restore.
    void constructionDefaults()
    {
        XYGraphProbe g;
        QCOMPARE(XYGraphWidget::m_backGroundColor, QColor(Qt::black));
        QVERIFY(g.m_autoScaleX && g.m_autoScaleY && g.m_showGrid);
        QVERIFY(!g.m_manualX && !g.m_manualY && !g.m_logScaleY);
        QCOMPARE(g.m_mode, 0);
        QVERIFY(g.m_graphRect.isNull());
        QVERIFY(!g.m_rubberBand.isVisibleTo(&g));
        QCOMPARE(g.palette().color(QPalette::Window), QColor(Qt::lightGray));
        QVERIFY(g.autoFillBackground());

        // The order of the context-menu actions is checked, since other tests reach Reset by its
        // index, 6.
        const QStringList texts = { "Auto Scale X", "Auto Scale Y", "Rectangle",      "Zoom In",
                                    "Zoom Out",     "Move",         "Reset",          "Show Grid",
                                    "Print...",     "Save PNG...",  "Select X Range", "Clear X Range" };
        const QList<QAction *> actions = g.actions();
        QCOMPARE(actions.size(), texts.size());
        for (int i = 0; i < texts.size(); ++i)
            QCOMPARE(actions[i]->text(), texts[i]);
        QVERIFY(g.m_actAutoScaleX->isChecked() && g.m_actAutoScaleY->isChecked());
        QVERIFY(g.m_actShowGrid->isChecked());
        QVERIFY(!g.m_actRectangle->isChecked() && g.m_actRectangle->isCheckable());
        QVERIFY(!actions[6]->isCheckable()); // Reset
        QVERIFY(!g.m_actSelectXRange->isVisible());
        QVERIFY(!g.m_actClearXRange->isVisible() && !g.m_actClearXRange->isEnabled());
        QVERIFY(!g.IsEnableSelectXRangeFeature());
    }

    // Expected rounded maximum and the count the helper writes back through its out-parameter.
    // Values already on a step stay as they are (100, 7, 1e12), while 1001 and 1023 both go up to
    // 1200 with count 6; a negative value is not rounded.
    void adjustAxis_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("rounded");
        QTest::addColumn<unsigned int>("count");
        QTest::newRow("100") << 100.0 << 100.0 << 5u;
        QTest::newRow("1023") << 1023.0 << 1200.0 << 6u;
        QTest::newRow("7") << 7.0 << 7.0 << 7u;
        QTest::newRow("0") << 0.0 << 0.0 << 4u;
        QTest::newRow("tiny") << 0.001 << 0.001 << 5u;
        QTest::newRow("huge") << 1e12 << 1e12 << 5u;
        QTest::newRow("just above a step") << 1001.0 << 1200.0 << 6u;
        QTest::newRow("negative keeps its step") << -7.0 << -7.0 << 4u;
    }

    void adjustAxis()
    {
        QFETCH(double, value);
        QFETCH(double, rounded);
        QFETCH(unsigned int, count);
        unsigned int n = 0;
        // The helper is called a second time only to build the failure message.
        QVERIFY2(near(XYGraphWidget::adjustAxis(value, n), rounded),
                 qPrintable(QString::number(XYGraphWidget::adjustAxis(value, n))));
        QCOMPARE(n, count);
    }

    // Infinity comes back unchanged and NaN stays NaN; n is not checked for these inputs.
    void adjustAxisNonFinite()
    {
        unsigned int n = 0;
        QCOMPARE(XYGraphWidget::adjustAxis(kInf, n), kInf);
        QVERIFY(std::isnan(XYGraphWidget::adjustAxis(kNaN, n)));
    }

    // hint is an in/out decimal count: "hundredths" goes in as 1 and comes out as 2, and a span of
    // a thousandth raises it to 3 even when no tick fits. Reversed ends give descending ticks.
    // 0..1023 stops at 1000 because no tick may lie outside the range; an infinite or NaN end
    // yields no ticks.
    void calcTicks_data()
    {
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<int>("hint");
        QTest::addColumn<DoubleList>("ticks");
        QTest::addColumn<int>("hintOut");
        QTest::newRow("unit span, whole numbers") << 0.0 << 1.0 << 0 << DoubleList { 0, 1 } << 0;
        QTest::newRow("unit span, decimals")
            << 0.0 << 1.0 << 1 << DoubleList { 0, 0.2, 0.4, 0.6, 0.8, 1 } << 1;
        QTest::newRow("reversed") << 10.0 << 0.0 << 0 << DoubleList { 10, 8, 6, 4, 2, 0 } << 0;
        QTest::newRow("rounded axis")
            << 0.0 << 1200.0 << 0 << DoubleList { 0, 200, 400, 600, 800, 1000, 1200 } << 0;
        QTest::newRow("unrounded axis")
            << 0.0 << 1023.0 << 0 << DoubleList { 0, 200, 400, 600, 800, 1000 } << 0;
        QTest::newRow("across zero") << -5.0 << 5.0 << 0 << DoubleList { -4, -2, 0, 2, 4 } << 0;
        QTest::newRow("hundredths") << 0.3 << 0.4 << 1 << DoubleList { 0.3, 0.32, 0.34, 0.36, 0.38, 0.4 }
                                    << 2;
        QTest::newRow("floor of a thousandth") << 0.0 << 0.001 << 1 << DoubleList { 0, 0.001 } << 3;
        QTest::newRow("far from zero")
            << 1000100.0 << 1000200.0 << 0
            << DoubleList { 1000100, 1000120, 1000140, 1000160, 1000180, 1000200 } << 0;
        QTest::newRow("huge") << 0.0 << 1e300 << 0 << DoubleList { 0, 2e299, 4e299, 6e299, 8e299, 1e300 }
                              << 0;
        QTest::newRow("equal ends on a multiple") << 3.0 << 3.0 << 0 << DoubleList { 3 } << 0;
        // No multiple of the step inside: nothing, never ticks outside the range.
        QTest::newRow("no multiple inside") << 0.3 << 0.4 << 0 << DoubleList {} << 0;
        QTest::newRow("no multiple inside, reversed") << 0.4 << 0.3 << 0 << DoubleList {} << 0;
        QTest::newRow("below the thousandth floor") << 0.00031 << 0.00032 << 1 << DoubleList {} << 3;
        QTest::newRow("equal ends between multiples") << 2.5 << 2.5 << 0 << DoubleList {} << 0;
        QTest::newRow("infinite end") << 0.0 << kInf << 0 << DoubleList {} << 0;
        QTest::newRow("NaN end") << kNaN << 1.0 << 0 << DoubleList {} << 0;
    }

    void calcTicks()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(int, hint);
        QFETCH(DoubleList, ticks);
        QFETCH(int, hintOut);
        // calcTicks takes hint by reference, so the value compared below is the one it left there.
        const DoubleList got = XYGraphWidget::calcTicks(a, b, hint);
        QVERIFY2(got.size() == ticks.size(), qPrintable(describe(got)));
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(near(got[i], ticks[i]), qPrintable(describe(got)));
        QCOMPARE(hint, hintOut);
        // Every tick must lie inside the range, within a tolerance relative to the span; for equal
        // ends the span is 0, so the tick must match exactly.
        const double lo = std::min(a, b), hi = std::max(a, b);
        for (double t : got)
            QVERIFY(t >= lo - 1e-9 * std::fabs(hi - lo) && t <= hi + 1e-9 * std::fabs(hi - lo));
    }

    // init overrides earlier initManualX/Y calls and clears both manual flags. Only the maxima are
    // rounded: X 1023 becomes 1200 and Y 7 stays 7, while getInitMinMaxX still reports the
    // unrounded 1023.
    void initRoundsMaximaOnly()
    {
        XYGraphProbe g;
        g.initManualX(5, 50);
        g.initManualY(1, 2);
        g.init("X", "Y", 1023, 7, false, false);
        QVERIFY(!g.m_manualX && !g.m_manualY);
        QCOMPARE(g.m_minX, 0.0);
        QCOMPARE(g.m_maxX, 1200.0);
        QCOMPARE(g.m_minY, 0.0);
        QCOMPARE(g.m_maxY, 7.0);
        double lo = -1, hi = -1;
        g.getInitMinMaxX(lo, hi);
        QCOMPARE(lo, 0.0);
        QCOMPARE(hi, 1023.0);
        g.getInitMinMaxY(lo, hi);
        QCOMPARE(hi, 7.0);
        QCOMPARE(g.getNameX(), QString("X"));
        QCOMPARE(g.getNameY(), QString("Y"));
        QVERIFY(!g.m_autoScaleX && !g.m_autoScaleY);
        QVERIFY(!g.m_actAutoScaleX->isChecked());
        QVERIFY(!g.m_autoXFromData);

        // Calling init again with both flags true turns auto-scaling back on and sets
        // m_autoXFromData.
        g.init("X", "Y", 10, 10, true, true);
        QVERIFY(g.m_autoXFromData);
        QVERIFY(g.m_autoScaleX && g.m_actAutoScaleY->isChecked());
    }

    // On a log axis the maximum goes up to the next power of ten (350 gives 1000, 0.5 gives 1),
    // and an exact decade is kept. Infinity stops at 1e308 and NaN gives 1.
    void logAxisMaximum_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("maxY");
        QTest::newRow("350") << 350.0 << 1000.0;
        QTest::newRow("half") << 0.5 << 1.0;
        QTest::newRow("exact decade") << 100.0 << 100.0;
        QTest::newRow("huge") << 2e300 << 1e301;
        // Must end: bounded by the largest finite decade.
        QTest::newRow("infinite") << kInf << 1e308;
        QTest::newRow("NaN") << kNaN << 1.0;
    }

    void logAxisMaximum()
    {
        QFETCH(double, value);
        QFETCH(double, maxY);
        XYGraphProbe g;
        // The log setting must come before init, because init computes the maximum.
        g.setLogScaleY(true);
        g.init("X", "Y", 10, value, false, false);
        QVERIFY2(near(g.m_maxY, maxY), qPrintable(QString::number(g.m_maxY)));
    }

    // On a manual axis adjustAxisX/Y leave the range alone, and setInitMaxX sets both the initial
    // and the current maximum to 80 without rounding. On a non-manual axis the initial maximum
    // stays 1023 while the current one rounds to 1200.
    void manualAxesIgnoreRounding()
    {
        XYGraphProbe g;
        g.initManualX(5, 50);
        g.adjustAxisX(1e6);
        QCOMPARE(g.m_maxX, 50.0);
        QCOMPARE(g.m_minX, 5.0);
        g.setInitMaxX(80);
        QCOMPARE(g.m_initMaxX, 80.0);
        QCOMPARE(g.m_maxX, 80.0);

        g.initManualY(2, 9);
        g.adjustAxisY(1e6);
        QCOMPARE(g.m_maxY, 9.0);

        XYGraphProbe rounded;
        rounded.init("X", "Y", 10, 10, false, false);
        rounded.setInitMaxX(1023);
        QCOMPARE(rounded.m_initMaxX, 1023.0);
        QCOMPARE(rounded.m_maxX, 1200.0);
    }

    // A value one ulp above 1000 counts as unchanged: the graph stays clean and keeps 1000
    // exactly. 1000.5 counts as a change and marks it dirty.
    void setInitMaxXUnchangedWithinEpsilon()
    {
        XYGraphProbe g;
        g.initManualX(0, 1000);
        g.m_dirty = false;
        g.setInitMaxX(std::nextafter(1000.0, 2000.0));
        QVERIFY(!g.m_dirty);
        QCOMPARE(g.m_initMaxX, 1000.0);
        g.setInitMaxX(1000.5);
        QVERIFY(g.m_dirty);
    }

    // Setting the same X name twice causes no refresh. setNotes and setTitle store their text
    // without marking the graph dirty, onShowGrid toggles the grid and does mark it, and a decimal
    // count of -1 is stored as given.
    void settersRefreshOnlyOnChange()
    {
        XYGraphProbe g;
        g.setNameX("a");
        g.m_dirty = false;
        g.setNameX("a");
        QVERIFY(!g.m_dirty);
        g.setNameY("b");
        QVERIFY(g.m_dirty);
        g.m_dirty = false;
        g.setNotes("n");
        g.setTitle("t");
        QVERIFY(!g.m_dirty);
        QCOMPARE(g.m_title, QString("t"));
        g.onShowGrid();
        QVERIFY(!g.m_showGrid);
        QVERIFY(g.m_dirty);
        g.setDecimalX(2);
        g.setDecimalY(-1);
        QCOMPARE(g.getDecimalX(), 2);
        QCOMPARE(g.getDecimalY(), -1);
    }

    // Unchecking the action alone clears m_autoScaleX. Here getMinMaxX returns false with X
    // auto-scale off and getMinMaxY returns true with Y on, and initMode(false, false) unchecks
    // the Y action.
    void autoScaleFlagsFollowActions()
    {
        XYGraphProbe g;
        g.m_actAutoScaleX->setChecked(false);
        QVERIFY(!g.m_autoScaleX);
        double lo, hi;
        QVERIFY(!g.getMinMaxX(lo, hi));
        QVERIFY(g.getMinMaxY(lo, hi));
        g.initMode(false, false);
        QVERIFY(!g.m_actAutoScaleY->isChecked());
        g.m_actAutoScaleX->setChecked(false);
        // Reset turns both auto-scale flags and both actions back on, whatever their state before.
        g.actions().at(6)->trigger(); // Reset
        QVERIFY(g.m_autoScaleX && g.m_autoScaleY);
        QVERIFY(g.m_actAutoScaleX->isChecked() && g.m_actAutoScaleY->isChecked());
    }

    // Labels come out as plain decimals, without an exponent. LOG10 returns 0 for zero and for
    // negative input instead of -inf or NaN.
    void labelsAndLog()
    {
        XYGraphProbe g;
        QCOMPARE(g.getLabelX(1500), QString("1500"));
        QCOMPARE(g.getLabelY(0.00025), QString("0.00025"));
        QCOMPARE(XYGraphWidget::LOG10(1000), 3.0);
        QCOMPARE(XYGraphWidget::LOG10(0), 0.0);
        QCOMPARE(XYGraphWidget::LOG10(-5), 0.0);
    }

    // Odd-sized plot rects, a reversed X range, tiny and huge spans, and a 1-unit span near 1e6
    // test the mapping's precision.
    void roundTrip_data()
    {
        QTest::addColumn<QRect>("plot");
        QTest::addColumn<double>("minX");
        QTest::addColumn<double>("maxX");
        QTest::addColumn<double>("minY");
        QTest::addColumn<double>("maxY");
        QTest::newRow("plain") << QRect(40, 20, 301, 201) << 0.0 << 100.0 << 0.0 << 10.0;
        QTest::newRow("reversed X") << QRect(40, 20, 301, 201) << 100.0 << 0.0 << -5.0 << 5.0;
        QTest::newRow("tiny span") << QRect(10, 10, 50, 40) << 1e-9 << 2e-9 << 1e-12 << 3e-12;
        QTest::newRow("huge span") << QRect(10, 10, 50, 40) << -1e12 << 1e12 << 0.0 << 1e15;
        QTest::newRow("offset") << QRect(0, 0, 1001, 1) << 1e6 << 1e6 + 1 << 2.0 << 3.0;
    }

    // Each pixel column goes to data coordinates and back and must land within 1e-4 of a pixel.
    void roundTrip()
    {
        QFETCH(QRect, plot);
        QFETCH(double, minX);
        QFETCH(double, maxX);
        QFETCH(double, minY);
        QFETCH(double, maxY);
        XYGraphProbe g;
        g.m_graphRect = plot;
        g.setMinMaxX(minX, maxX);
        g.setMinMaxY(minY, maxY);
        for (int x = plot.left(); x <= plot.right(); ++x) {
            // Rows are sampled every height/7 pixels, at least 1: height 201 gives every 28th row,
            // and height 1 gives a step of 1.
            for (int y = plot.top(); y <= plot.bottom(); y += std::max(1, plot.height() / 7)) {
                const QPointF back = g.calcWidgetPointF(g.calcGraphPointF(QPointF(x, y)));
                if (std::fabs(back.x() - x) > 1e-4 || std::fabs(back.y() - y) > 1e-4)
                    QFAIL(qPrintable(
                        QString("(%1,%2) came back as (%3,%4)").arg(x).arg(y).arg(back.x()).arg(back.y())));
            }
        }
        // The bottom-left pixel is the range's minimum; one width and one
        // height further lies the maximum.
        const QPointF low = g.calcGraphPointF(QPointF(plot.left(), plot.bottom()));
        QVERIFY(near(low.x(), minX) && near(low.y(), minY));
        // For QRect(40, 20, 301, 201), right() + 1 = 341 is 301 pixels from left 40, and top() - 1
        // = 19 is 201 pixels above bottom 220, so this point is the maximum.
        const QPointF high = g.calcGraphPointF(QPointF(plot.right() + 1, plot.top() - 1));
        QVERIFY(near(high.x(), maxX) && near(high.y(), maxY));
    }

    // A 10-pixel square spans -5..5 on both axes: pixel x 5 is five pixels from the left and pixel
    // y 4 is five pixels above bottom 9, so both map to 0.
    void integerMappingRoundsHalvesAwayFromZero()
    {
        XYGraphProbe g;
        g.m_graphRect = QRect(QPoint(0, 0), QPoint(9, 9)); // 10 pixels
        g.setMinMaxX(-5, 5);
        g.setMinMaxY(-5, 5);
        // Pixel (5, 4) is the data origin.
        QCOMPARE(g.calcGraphPoint(QPoint(5, 4)), QPoint(0, 0));
        g.setMinMaxX(0, 5); // half a unit per pixel: pixel 5 -> 2.5 -> 3
        QCOMPARE(g.calcGraphPoint(QPoint(5, 4)).x(), 3);
        g.setMinMaxX(-5, 0); // pixel 5 -> -2.5 -> -3
        QCOMPARE(g.calcGraphPoint(QPoint(5, 4)).x(), -3);
        g.setMinMaxX(0, 10);
        QCOMPARE(g.calcWidgetPoint(QPoint(3, 0)).x(), 3);
        g.setMinMaxX(0, 20); // data 5 -> pixel 2.5 -> 3; data -5 -> pixel -2.5 -> -3
        QCOMPARE(g.calcWidgetPoint(QPoint(5, 0)).x(), 3);
        QCOMPARE(g.calcWidgetPoint(QPoint(-5, 0)).x(), -3);
    }

    // The hooks take a user-data pointer passed back on each call. With scale 1000 the X range
    // 0..0.01 shows as 0..10 in tick units.
    void conversionHooks()
    {
        XYGraphProbe g;
        double scale = 1000;
        auto toTick = [](double x, void *d) {
            return x * *static_cast<double *>(d);
        };
        auto toX = [](double t, void *d) {
            return t / *static_cast<double *>(d);
        };
        g.setFuncX2Tick(toTick, toX, &scale);
        g.initManualX(0, 0.01); // 0 to 10 in tick units
        g.initManualY(0, 1);
        g.resize(400, 300);
        // shown() lays out the graph and fills the rect members read below.
        g.shown();
        // The maximum label is the converted end.
        QVERIFY(g.m_maxXLabelRect.center().x() > g.m_graphRect.right() - 2);
        // Null hooks turn the conversion back into the identity.
        g.setFuncX2Tick(nullptr, nullptr, nullptr);
        g.shown(); // identity again; must not crash
    }
};

VZ_TEST_MAIN(TestXYGraphWidget)
#include "tst_xygraphwidget.moc"
