// Series model, groups and scaling of the multi-series graph.
#include "multivectorgraphprobe.h"
#include "testmain.h"

#include <QPointer>
#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace {

using AddType = MultiVectorGraphWidget::AddType;

// Rounds an axis end with XYGraphWidget::adjustAxis and discards the count it writes, so expected
// axis maxima go through the same rounding the tests require of the widget.
double rounded(double v)
{
    unsigned int count = 0;
    return XYGraphWidget::adjustAxis(v, count);
}

} // namespace

class TestMultiVectorGraphWidget : public QObject
{
    Q_OBJECT

private slots:
    void newWidgetHasEightEmptyColouredSeries()
    {
        MultiVectorGraphProbe g;
        // A new widget holds one group of eight series, each enabled, empty and coloured from
        // defaultColors in order.
        QCOMPARE(g.m_series.size(), 8);
        const QColor expected[8]
            = { "#ff3300", "#ffff00", "#339966", "#0041ff", "#66ccff", "#ff9999", "#ff9900", "#990066" };
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(g.m_series[i].color, expected[i]);
            QCOMPARE(MultiVectorGraphWidget::defaultColors[i], expected[i]);
            QVERIFY(g.m_series[i].enabled);
            QVERIFY(g.m_series[i].values.isEmpty());
        }
        QVERIFY(!g.hasData());
        QCOMPARE(g.getMaxCount(), 0);
        QCOMPARE(g.getValidDataCount(), 0);
        // Defaults: groups of eight starting at series 0, no summing, no selected peak, resolution
        // 1, points connected and no column chart.
        QCOMPARE(g.m_groupSize, 8);
        QCOMPARE(g.m_groupOffset, 0);
        QCOMPARE(g.m_addType, MultiVectorGraphWidget::AddNone);
        QCOMPARE(g.m_selectedPeak, -1);
        QCOMPARE(g.m_resolution, 1u);
        QVERIFY(g.m_connectPoints);
        QVERIFY(!g.m_columnChart);
        QVERIFY(g.testAttribute(Qt::WA_MouseTracking));
    }

    void contextMenuEndsWithTheGraphsOwnActions()
    {
        MultiVectorGraphProbe g;
        const QList<QAction *> list = g.actions();
        // The graph's own five actions come last, after any others in the list, in this order.
        QVERIFY(list.size() >= 5);
        const QStringList texts
            = { "Save CSV...", "Column Chart", "Connect Points", "Peak Search", "Log Scale" };
        for (int i = 0; i < 5; ++i)
            QCOMPARE(list[list.size() - 5 + i]->text(), texts[i]);
        QVERIFY(g.action("Column Chart")->isCheckable() && !g.action("Column Chart")->isChecked());
        QVERIFY(g.action("Connect Points")->isCheckable() && g.action("Connect Points")->isChecked());
        QVERIFY(!g.action("Peak Search")->isCheckable());
        QVERIFY(g.action("Log Scale")->isCheckable() && !g.action("Log Scale")->isChecked());

        g.action("Column Chart")->toggle();
        QVERIFY(g.m_columnChart);
        g.action("Connect Points")->toggle();
        QVERIFY(!g.m_connectPoints);
        // Log Scale is checkable, so trigger toggles it on.
        g.action("Log Scale")->trigger();
        QVERIFY(g.m_logScaleY);
    }

    void setDataGrowsTheListWithDefaultSeries()
    {
        MultiVectorGraphProbe g;
        // Writing series 10 grows the list to 11; series 8 to 10 get white because they lie past
        // the default colour table.
        g.setData(10, { 1, 2, 3 }, 5.0);
        QCOMPARE(g.m_series.size(), 11);
        for (int i = 8; i < 11; ++i) {
            QCOMPARE(g.m_series[i].color, QColor(Qt::white));
            QVERIFY(g.m_series[i].enabled);
        }
        QCOMPARE(g.m_series[10].values, QList<double>({ 1, 2, 3 }));
        // One maximum per group of eight: series 10 falls in group 1, and group 0, with no data,
        // holds 0.
        QCOMPARE(g.m_groupMaxima, QList<double>({ 0.0, 5.0 }));
        QVERIFY(g.hasData());
        QCOMPARE(g.getValidDataCount(), 1);
    }

    void lastMaximumOfAGroupWins()
    {
        MultiVectorGraphProbe g;
        // Both series lie in group 0; the group's maximum is replaced by the later call's 3 rather
        // than kept at the larger 7.
        g.setData(0, { 7 }, 7.0);
        g.setData(1, { 3 }, 3.0);
        QCOMPARE(g.m_groupMaxima, QList<double>({ 3.0 }));
    }

    void setEnableAndSetColorGrowTheList()
    {
        MultiVectorGraphProbe g;
        // setEnable and setColor also grow the list, filling new entries with white enabled
        // series, but add no group maxima.
        g.setEnable(9, false);
        QCOMPARE(g.m_series.size(), 10);
        QVERIFY(!g.m_series[9].enabled);
        QVERIFY(g.m_series[8].enabled);
        g.setColor(11, Qt::green);
        QCOMPARE(g.m_series.size(), 12);
        QCOMPARE(g.m_series[11].color, QColor(Qt::green));
        QCOMPARE(g.m_series[10].color, QColor(Qt::white));
        QVERIFY(g.m_groupMaxima.isEmpty());
    }

    void getMaxValue_data()
    {
        QTest::addColumn<int>("addType");
        QTest::addColumn<int>("groupSize");
        QTest::addColumn<QList<double>>("maxima");
        QTest::addColumn<int>("hidden");
        QTest::addColumn<double>("expected");

        // Group maxima 4 and 6 with groups of eight give: none 6 (largest maximum), group 48
        // (largest times group size), channel 10 (sum of maxima), all 80 (sum times group size);
        // type 7 behaves as all.
        const QList<double> two = { 4, 6 };
        QTest::newRow("none") << 0 << 8 << two << -1 << 6.0;
        QTest::newRow("group") << 1 << 8 << two << -1 << 48.0;
        QTest::newRow("channel") << 2 << 8 << two << -1 << 10.0;
        QTest::newRow("all") << 3 << 8 << two << -1 << 80.0;
        QTest::newRow("above all") << 7 << 8 << two << -1 << 80.0;
        // With groups of one, hiding series 1 drops its maximum: 4 + 5 = 9 instead of 15.
        QTest::newRow("all, groups of one, one hidden") << 3 << 1 << QList<double> { 4, 6, 5 } << 1 << 9.0;
        QTest::newRow("all, groups of one") << 3 << 1 << QList<double> { 4, 6, 5 } << -1 << 15.0;
        QTest::newRow("none without maxima") << 0 << 8 << QList<double> {} << -1 << 0.0;
        // Negative maxima are floored at 0 in both the none and group modes.
        QTest::newRow("none, negative maxima") << 0 << 8 << QList<double> { -3 } << -1 << 0.0;
        QTest::newRow("group, negative maxima") << 1 << 8 << QList<double> { -3 } << -1 << 0.0;
    }

    void getMaxValue()
    {
        QFETCH(int, addType);
        QFETCH(int, groupSize);
        QFETCH(QList<double>, maxima);
        QFETCH(int, hidden);
        QFETCH(double, expected);

        MultiVectorGraphProbe g;
        g.m_groupSize = groupSize;
        for (int i = 0; i < maxima.size(); ++i)
            g.setData(i * groupSize, { 1 }, maxima[i]);
        if (hidden >= 0)
            g.setEnable(hidden, false);
        g.setAddType(static_cast<AddType>(addType));
        QCOMPARE(g.getMaxValue(), expected);
    }

    void setDataScalesBothAxesToTheCombinedMaximum_data()
    {
        QTest::addColumn<int>("addType");
        QTest::newRow("none") << 0;
        QTest::newRow("group") << 1;
        QTest::newRow("channel") << 2;
        QTest::newRow("all") << 3;
    }

    void setDataScalesBothAxesToTheCombinedMaximum()
    {
        QFETCH(int, addType);
        MultiVectorGraphProbe g;
        g.init("x", "y", 1000, 100, true, true);
        g.setAddType(static_cast<AddType>(addType));
        g.setData(0, QList<double>(150, 1.0), 4);
        g.setData(8, QList<double>(230, 1.0), 6);
        // The minima stay at their init values; X ends at the rounded length of the longest
        // series, 230, and Y at the rounded getMaxValue times the factor used throughout these
        // tests.
        QCOMPARE(g.m_minX, g.m_initMinX);
        QCOMPARE(g.m_maxX, rounded(230));
        QCOMPARE(g.m_minY, g.m_initMinY);
        QCOMPARE(g.m_maxY, rounded(1.1111111111111112 * g.getMaxValue()));
    }

    void manualYAxisIsNotRescaled()
    {
        MultiVectorGraphProbe g;
        g.init("x", "y", 100, 100, true, true);
        // After initManualY, setData leaves the Y maximum at 42 despite a data maximum of 1000.
        g.initManualY(0, 42);
        g.setData(0, { 1, 2 }, 1000);
        QCOMPARE(g.m_maxY, 42.0);
    }

    void autoScaleXTakesTheDataLengthOrTheInitialMaximum()
    {
        MultiVectorGraphProbe g;
        g.init("x", "y", 1000, 100, true, true);
        g.setData(0, QList<double>(200, 1.0), 1);
        // onAutoScaleX(true) drops the manual 20 to 30 range and takes 0 to the data length 200.
        g.setMinMaxX(20, 30);
        g.onAutoScaleX(true);
        QCOMPARE(g.m_minX, 0.0);
        QCOMPARE(g.m_maxX, 200.0);

        MultiVectorGraphProbe fixed;
        // With the fourth init argument false, the X maximum does not follow the 200 points; the
        // test expects 1200.
        fixed.init("x", "y", 1023, 100, false, true);
        fixed.setData(0, QList<double>(200, 1.0), 1);
        fixed.onAutoScaleX(true);
        QCOMPARE(fixed.m_maxX, 1200.0);
    }

    void autoScaleYRestoresTheCombinedRange()
    {
        MultiVectorGraphProbe g;
        g.init("x", "y", 100, 100, true, true);
        g.setData(0, { 1 }, 90);
        g.setMinMaxY(5, 6);
        // Turning auto scale off keeps the manual maximum 6; turning it back on restores 0 to 100,
        // the rounded range from the data maximum 90.
        g.onAutoScaleY(false);
        QCOMPARE(g.m_maxY, 6.0);
        g.onAutoScaleY(true);
        QCOMPARE(g.m_minY, 0.0);
        QCOMPARE(g.m_maxY, 100.0);
    }

    void setAddTypeRescales()
    {
        MultiVectorGraphProbe g;
        g.init("x", "y", 100, 100, true, true);
        g.setData(0, { 1 }, 9);
        // Maximum 9 rounds to 10 with no summing; AddGroup multiplies by the group size 8, giving
        // 72 before rounding.
        QCOMPARE(g.m_maxY, 10.0);
        g.setAddType(MultiVectorGraphWidget::AddGroup);
        QCOMPARE(g.m_addType, MultiVectorGraphWidget::AddGroup);
        QCOMPARE(g.m_maxY, rounded(1.1111111111111112 * 72));
        QVERIFY(g.m_actSelectXRange); // the base's actions are untouched
    }

    void resolutionMultipliesTheCount()
    {
        MultiVectorGraphProbe g;
        g.setData(0, QList<double>(100, 0.0), 0);
        // Resolution 0 is kept at 1; getMaxCount is the longest series times the resolution, so
        // 100 becomes 300 with resolution 3.
        g.setResolution(0);
        QCOMPARE(g.m_resolution, 1u);
        QCOMPARE(g.getMaxCount(), 100);
        g.setResolution(3);
        QCOMPARE(g.getMaxCount(), 300);
    }

    void setFuncX2PlotRemovesPeakSearchOnce()
    {
        MultiVectorGraphProbe g;
        const int before = g.actions().size();
        auto identity = [](double x, void *) {
            return x;
        };
        // The first mapping pair removes Peak Search; a second call must not remove another
        // action.
        g.setFuncX2Plot(identity, identity);
        QVERIFY(g.m_funcX2Plot);
        QVERIFY(g.m_funcPlot2X);
        QCOMPARE(g.actions().size(), before - 1);
        QVERIFY(!g.action("Peak Search"));
        g.setFuncX2Plot(identity, identity);
        QCOMPARE(g.actions().size(), before - 1);
    }

    void clearDataKeepsOneGroupOfEmptySeries()
    {
        MultiVectorGraphProbe g;
        g.setData(10, { 1 }, 1);
        g.setData(2, { 1 }, 1);
        g.setEnable(3, false);
        // A peak is shown so that clearData can be checked to drop it.
        g.showPeak(PeakSearch::Gaussian());
        // clearData empties values, group maxima and peaks and shrinks to one group of
        // default-coloured series while keeping the enabled flags.
        g.clearData();
        QCOMPARE(g.m_series.size(), 8);
        for (const MultiVectorGraphWidget::Data &d : std::as_const(g.m_series))
            QVERIFY(d.values.isEmpty());
        QCOMPARE(g.m_series[2].color, MultiVectorGraphWidget::defaultColors[2]);
        QVERIFY(!g.m_series[3].enabled);
        QVERIFY(g.m_groupMaxima.isEmpty());
        QVERIFY(g.m_peaks.isEmpty());

        // With a group size of 3 the cleared list holds three series.
        g.m_groupSize = 3;
        g.clearData();
        QCOMPARE(g.m_series.size(), 3);
    }

    void resizeDataSetsTheCount()
    {
        MultiVectorGraphProbe g;
        g.resizeData(3);
        QCOMPARE(g.m_series.size(), 3);
        QCOMPARE(g.m_series[2].color, MultiVectorGraphWidget::defaultColors[2]);
        g.resizeData(5);
        QCOMPARE(g.m_series.size(), 5);
        QCOMPARE(g.m_series[4].color, QColor(Qt::white));
        // A negative count empties the list.
        g.resizeData(-2);
        QCOMPARE(g.m_series.size(), 0);
    }

    void getDataOnlyForExistingSeries()
    {
        MultiVectorGraphProbe g;
        g.setData(1, { 4, 5 }, 5);
        QList<double> out = { 99 };
        QVERIFY(g.getData(1, out));
        QCOMPARE(out, QList<double>({ 4, 5 }));
        out = { 99 };
        // Series 8 does not exist yet and -1 is out of range; both return false and leave out
        // untouched.
        QVERIFY(!g.getData(8, out));
        QVERIFY(!g.getData(-1, out));
        QCOMPARE(out, QList<double>({ 99 }));
    }

    void setManualIndexOnlyStores()
    {
        MultiVectorGraphProbe g;
        g.init("x", "y", 100, 100, true, true);
        const double maxX = g.m_maxX;
        // Only stores the index list; the X range stays unchanged.
        g.setManualIndex({ 1, 2, 3 });
        QCOMPARE(g.m_manualIndex, QList<double>({ 1, 2, 3 }));
        QCOMPARE(g.m_maxX, maxX);
    }

    // Indices, group sizes and maxima come from callers; none of them may
    // grow the list without bound, divide by zero or poison the scale.
    void callerValuesAreBounded()
    {
        MultiVectorGraphProbe g;
        g.init("x", "y", 100, 100, true, true);
        // Negative or huge indices are ignored: the list does not grow and no group maxima appear.
        g.setData(-1, { 1 }, 1);
        g.setData(1 << 30, { 1 }, 1);
        g.setEnable(1 << 30, false);
        g.setColor(-5, Qt::red);
        g.setEnable(-1, false);
        QCOMPARE(g.m_series.size(), 8);
        QVERIFY(g.m_groupMaxima.isEmpty());

        // A huge resize is capped at 4096 series.
        g.resizeData(1 << 30);
        QVERIFY(g.m_series.size() <= 4096);

        for (int size : { 0, -4 }) {
            MultiVectorGraphProbe z;
            // A group size of 0 or below is handled as groups of one, so series 3 produces four
            // group maxima.
            z.m_groupSize = size;
            z.setData(3, { 1, 2 }, 2);
            QCOMPARE(z.m_groupMaxima.size(), 4); // groups of one
            for (int type = 0; type <= 3; ++type) {
                z.setAddType(static_cast<AddType>(type));
                QVERIFY(std::isfinite(z.getMaxValue()));
                z.resize(200, 150);
                // Each add type must give a finite maximum and render at this group size.
                z.render();
            }
            z.clearData();
            // clearData keeps one group, which here is a single series.
            QCOMPARE(z.m_series.size(), 1);
        }
    }

    void nonFiniteMaximumFallsBackToTheData_data()
    {
        QTest::addColumn<double>("max");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("inf") << std::numeric_limits<double>::infinity();
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
    }

    void nonFiniteMaximumFallsBackToTheData()
    {
        QFETCH(double, max);
        MultiVectorGraphProbe g;
        g.init("x", "y", 100, 100, true, true);
        // A non-finite maximum is replaced by the largest finite data value, 7, skipping the NaN,
        // and Y then scales from 7.
        g.setData(0, { 1, 7, std::numeric_limits<double>::quiet_NaN(), 3 }, max);
        QCOMPARE(g.m_groupMaxima, QList<double>({ 7.0 }));
        QCOMPARE(g.m_maxY, rounded(1.1111111111111112 * 7));
    }

    void selectXRangeNeedsData()
    {
        MultiVectorGraphProbe g;
        g.SetEnableSelectXRangeFeature(true, "T");
        QSignalSpy begin(&g, &XYGraphWidget::xRangeSelectBegin);
        QSignalSpy end(&g, &XYGraphWidget::xRangeSelectEnd);
        // Without data the request is refused: the flag stays off and neither signal fires.
        g.SetEnableSelectXRange(true);
        QVERIFY(!g.IsEnableSelectXRange());
        QCOMPARE(begin.count(), 0);
        QCOMPARE(end.count(), 0);

        g.setData(0, { 1, 2 }, 2);
        // With data, enabling emits xRangeSelectBegin and disabling emits xRangeSelectEnd.
        g.SetEnableSelectXRange(true);
        QVERIFY(g.IsEnableSelectXRange());
        QCOMPARE(begin.count(), 1);
        g.SetEnableSelectXRange(false);
        QCOMPARE(end.count(), 1);
    }

    void setAddTypeClosesTheVisibleSeriesDialogOnly()
    {
        MultiVectorGraphProbe g;
        g.setData(0, { 1 }, 1);
        g.onSelectVisibles();
        g.action("Peak Search")->trigger();
        QPointer<QWidget> select = g.selectDialog();
        QPointer<QWidget> peak = g.peakDialog();
        QVERIFY(select);
        QVERIFY(peak);

        // Changing the add type closes and deletes the visible-series dialog but leaves the peak
        // dialog open and registered.
        g.setAddType(MultiVectorGraphWidget::AddChannel);
        QVERIFY(!g.selectDialog());
        // QTRY waits for the deferred deletion to clear the guarded pointer.
        QTRY_VERIFY(!select);
        QCOMPARE(g.peakDialog(), peak.data());
        QVERIFY(peak->isVisible());

        // A new request right after the switch opens a fresh dialog.
        g.onSelectVisibles();
        QVERIFY(g.selectDialog());
        g.setAddType(MultiVectorGraphWidget::AddNone);
        g.onSelectVisibles();
        QVERIFY(g.selectDialog());
        QVERIFY(g.selectDialog()->isVisible());
    }

    // Before each buffered redraw the Y range follows the data.
    void bufferedRedrawOnLogAxisStartsAtTheSmallestPositiveValue()
    {
        MultiVectorGraphProbe g;
        g.resize(300, 200);
        g.init("x", "y", 3, 100, true, true);
        g.m_doubleBuffered = true;
        // On a log axis the buffered redraw sets the minimum to the smallest positive value, 0.2,
        // skipping 0, and the maximum to the data's 40.
        g.setLogScaleY(true);
        g.setData(0, { 0, 0.2, 40 }, 40);
        QSignalSpy painting(&g, &DoubleBufferedWidget::painting);
        g.refreshPixmap();
        g.refreshPixmapIfRequired();
        QCOMPARE(painting.count(), 1);
        QCOMPARE(g.m_minY, 0.2);
        QCOMPARE(g.m_maxY, 40.0);

        // With manual Y, the buffered redraw keeps the set range of 3 to 4.
        g.onAutoScaleY(false);
        g.setMinMaxY(3, 4);
        g.refreshPixmap();
        g.refreshPixmapIfRequired();
        QCOMPARE(g.m_minY, 3.0);
        QCOMPARE(g.m_maxY, 4.0);
    }

    // The summed modes paint sums above every single group maximum; the
    // buffered scale must reach them.
    void bufferedRedrawScalesToWhatIsPainted_data()
    {
        QTest::addColumn<int>("addType");
        QTest::addColumn<int>("hidden");
        QTest::addColumn<double>("top");

        // series 0 {10, 30}, series 1 {20, 50}, series 8 {5, 1}; maxima 50, 5
        QTest::newRow("none") << 0 << -1 << 50.0;
        // Traces: group sums series 0 and 1 point by point, 10+20 and 30+50, top 80; channel sums
        // series 0 with series 8 to 15 and 31, against series 1's 50; all sums everything to 35
        // and 81; hiding series 1 leaves 15 and 31.
        QTest::newRow("group") << 1 << -1 << 80.0;
        QTest::newRow("channel") << 2 << -1 << 50.0;
        QTest::newRow("all") << 3 << -1 << 81.0;
        QTest::newRow("all, series 1 hidden") << 3 << 1 << 31.0;
        // Hiding series 8 removes group 1 only, so group summing still reaches 80.
        QTest::newRow("group, group 1 hidden") << 1 << 8 << 80.0;
    }

    void bufferedRedrawScalesToWhatIsPainted()
    {
        QFETCH(int, addType);
        QFETCH(int, hidden);
        QFETCH(double, top);

        MultiVectorGraphProbe g;
        g.resize(300, 200);
        g.init("x", "y", 2, 100, true, true);
        g.m_doubleBuffered = true;
        g.setData(0, { 10, 30 }, 30);
        g.setData(1, { 20, 50 }, 50);
        g.setData(8, { 5, 1 }, 5);
        if (hidden >= 0)
            g.setEnable(hidden, false);
        g.setAddType(static_cast<AddType>(addType));
        g.refreshPixmap();
        g.refreshPixmapIfRequired();
        QCOMPARE(g.m_minY, 0.0);
        // The buffered scale runs from 0 to exactly the painted top, without the axis rounding
        // that setData applies.
        QCOMPARE(g.m_maxY, top);
    }
};

VZ_TEST_MAIN(TestMultiVectorGraphWidget)
#include "tst_multivectorgraphwidget.moc"
