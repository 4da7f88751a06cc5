/*
 * Tests the two-dimensional map widget through XY2DGraphProbe, which exposes its members: how a
 * cell value becomes one of five interpolated colours on linear, log or reversed scales, how the
 * automatic and manual Z ranges follow the stored rows, how rows are stored and bounded, and how
 * cells, markers, CSV files, saved images and the colour-bar menu come out. The five map colours
 * and the background are static, so every widget in the process shares them; init paints
 * backgrounds navy and cleanup puts the default pattern back, so one test's pattern never reaches
 * the next. Tests that read m_minZ, m_maxZ or m_graphRect first call exportedImage, which renders
 * the widget and lays out the plot.
 */
#include "filesizelimit.h"
#include "graphimage.h"
#include "modalanswerer.h"
#include "tempworkspace.h"
#include "testmain.h"
#include "utils.h"
#include "xy2dgraphprobe.h"

#include <QColorDialog>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace {

// Background colour set before each test, chosen to differ from every map colour so zero cells and
// untouched pixels can be told apart from painted ones.
const QColor navy(0, 0, 128);

// Pixel at the centre of cell (c, r) in plot rectangle P with sx and sy pixels per cell; rows
// count upward from P's bottom edge. Example: P.left() 50, sx 80, c 1 gives x = 50 + 1.5 * 80 =
// 170.
QPoint cellCentre(const QRect &P, double sx, double sy, double c, double r)
{
    return QPoint(static_cast<int>(P.left() + (c + 0.5) * sx), static_cast<int>(P.bottom() - (r + 0.5) * sy));
}

} // namespace

// Each slot builds its own probe; the shared static colours are the only state that carries
// between slots, which init and cleanup reset.
class TestXY2DGraphWidget : public QObject
{
    Q_OBJECT
private slots:
    // The background is a static of the base class, so this one assignment covers every widget the
    // test creates.
    void init() { XYGraphWidget::m_backGroundColor = navy; }

    // Restores the default max-to-min colours (red, yellow, green, blue, black) after tests that
    // invoke patterns, reverse or colour dialogs; the check also proves the call accepts these six
    // colours.
    void cleanup()
    {
        XY2DGraphProbe g;
        QVERIFY(g.updateColor(QColor("#ff0000"), QColor("#ffff00"), QColor("#00ff00"), QColor("#0000ff"),
                              QColor("#000000"), QColor(Qt::black)));
    }

    // With the default pattern the five colours sit at 0, 25, 50, 75 and 100 percent of the range:
    // black, blue, green, yellow, red. Values between are interpolated per channel and truncated,
    // so 12.5, halfway from black to blue, gives 127 and not 128.
    void colourFunction_data()
    {
        QTest::addColumn<double>("minZ");
        QTest::addColumn<double>("maxZ");
        QTest::addColumn<bool>("logZ");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<double>("value");
        QTest::addColumn<QColor>("expected");
        // Values at or below the bottom give the min colour and at or above the top the max
        // colour, as the below and above rows show.
        QTest::newRow("0") << 0.0 << 100.0 << false << false << 0.0 << QColor("#000000");
        QTest::newRow("12.5") << 0.0 << 100.0 << false << false << 12.5 << QColor(0, 0, 127);
        QTest::newRow("25") << 0.0 << 100.0 << false << false << 25.0 << QColor(0, 0, 255);
        QTest::newRow("37.5") << 0.0 << 100.0 << false << false << 37.5 << QColor(0, 127, 127);
        QTest::newRow("50") << 0.0 << 100.0 << false << false << 50.0 << QColor(0, 255, 0);
        QTest::newRow("62.5") << 0.0 << 100.0 << false << false << 62.5 << QColor(127, 255, 0);
        QTest::newRow("87.5") << 0.0 << 100.0 << false << false << 87.5 << QColor(255, 127, 0);
        QTest::newRow("100") << 0.0 << 100.0 << false << false << 100.0 << QColor(255, 0, 0);
        QTest::newRow("below") << 0.0 << 100.0 << false << false << -5.0 << QColor("#000000");
        QTest::newRow("above") << 0.0 << 100.0 << false << false << 150.0 << QColor("#ff0000");
        // On a log scale 1 to 10000 spans four decades, so 10, 100 and 1000 land on the quarter
        // marks: blue, green and yellow.
        QTest::newRow("log 10") << 1.0 << 10000.0 << true << false << 10.0 << QColor("#0000ff");
        QTest::newRow("log 100") << 1.0 << 10000.0 << true << false << 100.0 << QColor("#00ff00");
        QTest::newRow("log 1000") << 1.0 << 10000.0 << true << false << 1000.0 << QColor("#ffff00");
        // Values under the log bottom, zero and negatives all fall to the min colour instead of
        // failing.
        QTest::newRow("log 0.5") << 1.0 << 10000.0 << true << false << 0.5 << QColor("#000000");
        QTest::newRow("log 0 counts as 1") << 1.0 << 10000.0 << true << false << 0.0 << QColor("#000000");
        QTest::newRow("log negative") << 1.0 << 10000.0 << true << false << -3.0 << QColor("#000000");
        // 3162.28 is 10 to the 3.5, i.e. 87.5 percent of four decades, halfway from yellow to red,
        // giving (255, 127, 0).
        QTest::newRow("log 3162") << 1.0 << 10000.0 << true << false << 3162.2776601683795
                                  << QColor(255, 127, 0);
        // Reversing swaps the colour order, so 0 now gives red and 100 black, while the middle
        // colour stays at 50 percent, also on the log scale.
        QTest::newRow("reversed 0") << 0.0 << 100.0 << false << true << 0.0 << QColor("#ff0000");
        QTest::newRow("reversed 25") << 0.0 << 100.0 << false << true << 25.0 << QColor("#ffff00");
        QTest::newRow("reversed 75") << 0.0 << 100.0 << false << true << 75.0 << QColor("#0000ff");
        QTest::newRow("reversed 100") << 0.0 << 100.0 << false << true << 100.0 << QColor("#000000");
        QTest::newRow("reversed log 100") << 1.0 << 10000.0 << true << true << 100.0 << QColor("#00ff00");
        QTest::newRow("reversed log 10") << 1.0 << 10000.0 << true << true << 10.0 << QColor("#ffff00");
        // Equal ends have no bands: bottom colour below, top colour at or above.
        QTest::newRow("flat below") << 5.0 << 5.0 << false << false << 4.0 << QColor("#000000");
        QTest::newRow("flat at") << 5.0 << 5.0 << false << false << 5.0 << QColor("#ff0000");
        QTest::newRow("flat above") << 5.0 << 5.0 << false << false << 6.0 << QColor("#ff0000");
        // 1.0 is the top of this log range, so it takes the max colour.
        QTest::newRow("flat log at") << 0.02 << 1.0 << true << false << 1.0 << QColor("#ff0000");
        // Both ends are 1, whose logarithms are both 0, so the log range is flat and the value at
        // the top takes the max colour.
        QTest::newRow("flat log after logarithm") << 1.0 << 1.0 << true << false << 1.0 << QColor("#ff0000");
    }

    // Writes the range straight into the members instead of going through setData, so the colour
    // function is tested without any automatic range step.
    void colourFunction()
    {
        QFETCH(double, minZ);
        QFETCH(double, maxZ);
        QFETCH(bool, logZ);
        QFETCH(bool, reversed);
        QFETCH(double, value);
        QFETCH(QColor, expected);
        XY2DGraphProbe g;
        g.m_minZ = minZ;
        g.m_maxZ = maxZ;
        g.m_logZ = logZ;
        // onColorReverse swaps the static colours in place; cleanup undoes it for the following
        // rows.
        if (reversed)
            g.invoke("onColorReverse");
        const QColor c = g.getColor(value);
        QVERIFY(c.isValid());
        QCOMPARE(c.rgb(), expected.rgb());
        // The colour must be fully opaque, not only of the right RGB.
        QCOMPARE(c.alpha(), 255);
    }

    // Cases where NaN must map to an invalid colour, which callers can use to skip drawing.
    void nanHasNoColour_data()
    {
        QTest::addColumn<double>("minZ");
        QTest::addColumn<double>("maxZ");
        QTest::addColumn<bool>("logZ");
        // A log scale takes NaN as 0 (not above 0), so only the linear scale
        // leaves it without a colour.
        QTest::newRow("linear") << 0.0 << 100.0 << false;
        QTest::newRow("flat") << 5.0 << 5.0 << false;
    }

    void nanHasNoColour()
    {
        QFETCH(double, minZ);
        QFETCH(double, maxZ);
        QFETCH(bool, logZ);
        XY2DGraphProbe g;
        g.m_minZ = minZ;
        g.m_maxZ = maxZ;
        g.m_logZ = logZ;
        QVERIFY(!g.getColor(std::numeric_limits<double>::quiet_NaN()).isValid());
    }

    // Each row gives its own maximum beside its values; the expected range shows which of the two
    // the widget reads.
    void automaticZRange_data()
    {
        QTest::addColumn<bool>("logZ");
        QTest::addColumn<QList<QList<double>>>("rows");
        QTest::addColumn<QList<double>>("maxima");
        QTest::addColumn<double>("minZ");
        QTest::addColumn<double>("maxZ");
        // The linear top is 300, taken from the passed maxima although no value reaches it, and
        // the linear bottom is 0.
        QTest::newRow("linear") << false << QList<QList<double>> { { 5, 7 }, { 1 } }
                                << QList<double> { 7, 300 } << 0.0 << 300.0;
        // The log bottom is the smallest positive value, 0.02; zero and -3 are skipped.
        QTest::newRow("smallest positive") << true << QList<QList<double>> { { 0, 0.02 }, { 5, -3 } }
                                           << QList<double> { 1, 5 } << 0.02 << 5.0;
        // When every value exceeds 1 the log bottom stays at 1, not at the smallest value 3.
        QTest::newRow("never above 1")
            << true << QList<QList<double>> { { 3, 5, 8 } } << QList<double> { 8 } << 1.0 << 8.0;
        // 1e-17 counts as zero, so the smallest positive is 0.5, which also sets the top from the
        // single maximum.
        QTest::newRow("tiny values are zero")
            << true << QList<QList<double>> { { 1e-17, 0.5 } } << QList<double> { 0.5 } << 0.5 << 0.5;
        // Negative maxima give a top of 0, so the range collapses to 0..0.
        QTest::newRow("negative maxima count as 0")
            << false << QList<QList<double>> { { -1 }, { -2 } } << QList<double> { -1, -2 } << 0.0 << 0.0;
    }

    // The range is only checked after exportedImage, since rendering is where the widget is shown
    // to settle it; getMaxZ must then succeed and agree with m_maxZ.
    void automaticZRange()
    {
        QFETCH(bool, logZ);
        QFETCH(QList<QList<double>>, rows);
        QFETCH(QList<double>, maxima);
        QFETCH(double, minZ);
        QFETCH(double, maxZ);
        XY2DGraphProbe g;
        g.resize(300, 200);
        // onLogScale is called through the meta-object, as a menu action would call it.
        if (logZ)
            QVERIFY(QMetaObject::invokeMethod(&g, "onLogScale", Q_ARG(bool, true)));
        for (int r = 0; r < rows.size(); ++r)
            g.setData(r, rows[r], maxima[r], r + 1 == rows.size());
        exportedImage(g);
        QCOMPARE(g.m_minZ, minZ);
        QCOMPARE(g.m_maxZ, maxZ);
        double max = -1;
        QVERIFY(g.getMaxZ(max));
        QCOMPARE(max, maxZ);
    }

    // The log bottom is worked out again from the rows as they are now, not kept from earlier
    // data: 0.02 goes once row 0 is rewritten, falling back to 1, a later 0.001 may take it below
    // 1, and clearing restores 1.
    void automaticLogMinimumFollowsRewrittenRows()
    {
        XY2DGraphProbe g;
        g.resize(300, 200);
        QVERIFY(QMetaObject::invokeMethod(&g, "onLogScale", Q_ARG(bool, true)));
        g.setData(0, { 0, 0.02 }, 1, false);
        g.setData(1, { 5 }, 5, true);
        exportedImage(g);
        QCOMPARE(g.m_minZ, 0.02);
        g.setData(0, { 3 }, 3, true);
        exportedImage(g);
        QCOMPARE(g.m_minZ, 1.0);
        g.setData(1, { 0.001 }, 1, true);
        exportedImage(g);
        QCOMPARE(g.m_minZ, 0.001);
        g.clearData();
        exportedImage(g);
        QCOMPARE(g.m_minZ, 1.0);
    }

    // Switching Z to manual relabels the button and turns the colour bar's auto scale off; the
    // range then ignores the data (top 40 though the data reach 2) and getMaxZ reports failure.
    // clearData brings back automatic mode.
    void manualZKeepsItsRange()
    {
        XY2DGraphProbe g;
        g.resize(300, 200);
        g.setData(0, { 1, 2 }, 2, true);
        g.onAutoScaleZToggled(false);
        QCOMPARE(g.m_autoButton->text(), QString("Manual"));
        QVERIFY(!g.m_autoButton->isChecked());
        QVERIFY(!g.m_colorBar->isAutoScale());
        g.onMaxZChanged(40);
        exportedImage(g);
        QCOMPARE(g.m_maxZ, 40.0);
        double max = 0;
        QVERIFY(!g.getMaxZ(max));
        g.clearData();
        QCOMPARE(g.m_autoButton->text(), QString("Auto"));
        QVERIFY(g.m_colorBar->isAutoScale());
    }

    // Writing row 5 first grows the map to six rows, filling rows 0 to 4 empty with maxima 0;
    // getMaxCount is the longest row's length.
    void setDataGrowsAndBounds()
    {
        XY2DGraphProbe g;
        g.setData(5, { 1, 2, 3 }, 3, false);
        QCOMPARE(g.m_rows.size(), 6);
        QCOMPARE(g.m_rowMax, QList<double>({ 0, 0, 0, 0, 0, 3 }));
        QVERIFY(g.m_rows[0].isEmpty());
        QCOMPARE(g.getMaxValue(), 3.0);
        QCOMPARE(g.getMaxCount(), 3);

        // Indices a broken caller passes must not grow the map.
        g.setData(-1, { 9 }, 9, false);
        // Rejected indices include negatives and values up to INT_MAX, so a bad caller cannot make
        // the map allocate billions of rows.
        g.setData(1 << 30, { 9 }, 9, false);
        g.setData(std::numeric_limits<int>::max(), { 9 }, 9, false);
        // A valid index with more than 1 << 20 values is rejected too: row 2 stays empty and the
        // maximum stays 3.
        g.setData(2, QList<double>((1 << 20) + 1, 1.0), 9, false);
        QCOMPARE(g.m_rows.size(), 6);
        QVERIFY(g.m_rows[2].isEmpty());
        QCOMPARE(g.getMaxValue(), 3.0);

        // getData hands back the stored rows unchanged.
        QList<QList<double>> out;
        g.getData(out);
        QCOMPARE(out, g.m_rows);
    }

    // With the view set up as 200 by 50, the X step is 200 divided by the longest row's length and
    // the Y step 50 divided by the row count: 100 columns give 2, two rows give 25.
    void steps_data()
    {
        QTest::addColumn<QList<QList<double>>>("rows");
        QTest::addColumn<double>("stepX");
        QTest::addColumn<double>("stepY");
        // Without columns the step falls back to 1e-5 instead of dividing by zero; the Y step
        // still uses the row count when every row is empty.
        QTest::newRow("no rows") << QList<QList<double>> {} << 1e-5 << 1e-5;
        QTest::newRow("100 columns") << QList<QList<double>> { QList<double>(100, 1.0),
                                                               QList<double>(100, 1.0) }
                                     << 2.0 << 25.0;
        QTest::newRow("empty first row uses the longest")
            << QList<QList<double>> { {}, QList<double>(100, 1.0) } << 2.0 << 25.0;
        QTest::newRow("all rows empty") << QList<QList<double>> { {}, {} } << 1e-5 << 25.0;
    }

    void steps()
    {
        QFETCH(QList<QList<double>>, rows);
        QFETCH(double, stepX);
        QFETCH(double, stepY);
        XY2DGraphProbe g;
        g.setUpView(200, 50);
        for (int r = 0; r < rows.size(); ++r)
            g.setData(r, rows[r], 1, false);
        QCOMPARE(g.getStepX(), stepX);
        QCOMPARE(g.getStepY(), stepY);
        QVERIFY(std::isfinite(g.getStepX()));
        // An explicit setStepX replaces the derived value.
        g.setStepX(0.5);
        QCOMPARE(g.getStepX(), 0.5);
    }

    // An X resolution of 0 is raised to 1. After setResolution(4, 3) a 10-value row counts as 40
    // columns in getMaxCount, so the X resolution multiplies row length.
    void resolution()
    {
        XY2DGraphProbe g;
        g.setResolution(0, 3);
        QCOMPARE(g.m_resolutionX, 1u);
        QCOMPARE(g.m_resolutionY, 3u);
        g.setResolution(4, 3);
        g.setData(0, QList<double>(10, 1.0), 1, false);
        QCOMPARE(g.getMaxCount(), 40);
    }

    // On a 400 by 300 window the colour bar fills the right margin, which is the Auto button's
    // width plus 6, and spans y 30 to 269, leaving 30 pixels at top and bottom.
    void constructionLayout()
    {
        XY2DGraphProbe g;
        g.resize(400, 300);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QCOMPARE(g.m_autoButton->text(), QString("Auto"));
        QVERIFY(g.m_autoButton->isChecked());
        QCOMPARE(g.m_margins.right(), g.m_autoButton->width() + 6);
        QCOMPARE(g.m_colorBar->geometry(), QRect(400 - g.m_margins.right(), 30, g.m_margins.right(), 240));
        QCOMPARE(g.m_autoButton->x(), 400 - g.m_autoButton->width() - 6);
        QStringList texts;
        for (QAction *a : g.actions())
            texts << a->text();
        // Only the last four context actions are checked, so base-class actions before them may
        // change freely.
        QCOMPARE(texts.mid(texts.size() - 4),
                 QStringList({ "Save CSV...", "1D Cut", "Inside Only", "Log Scale" }));
        QVERIFY(!g.m_insideOnlyAction->isVisible());
        QVERIFY(g.hasMouseTracking());
    }

    // A top of 123456789 is labelled 1.23457e+08, so the bar must widen to one average character
    // plus 13 pixels plus that label's advance; the margin follows the bar and the bar stays flush
    // with the right edge.
    void colourBarWidensForItsLabels()
    {
        XY2DGraphProbe g;
        g.resize(500, 400);
        g.setData(0, { 1 }, 123456789, true);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        const QFontMetrics fm(g.m_colorBar->font());
        const int needed = fm.averageCharWidth() + 13 + fm.horizontalAdvance("1.23457e+08");
        // QTRY because the widening happens in layout after the window is exposed, not at once.
        QTRY_VERIFY(g.m_colorBar->width() >= needed);
        QCOMPARE(g.m_margins.right(), g.m_colorBar->width());
        QCOMPARE(g.m_colorBar->geometry().right(), g.width() - 1);
    }

    // Cells of a small zoomed-in map: colours at cell centres, zero cells
    // showing the background, and the one-pixel stroke a cell reaches into an
    // empty neighbour.
    void paintsCells()
    {
        // Four columns by two rows with the grid off, so the only marks inside the plot are cells.
        XY2DGraphProbe g;
        g.resize(400, 300);
        g.m_showGrid = false;
        g.setUpView(4, 2);
        g.setData(0, { 25, 50, 0, 100 }, 100, false);
        g.setData(1, { 75, 0, 25, 50 }, 75, true);
        // After the rows were written with top 100, manual mode keeps the range 0..100, so 25, 50,
        // 75 and 100 land exactly on blue, green, yellow and red.
        g.onAutoScaleZToggled(false);
        const QImage img = exportedImage(g);
        const QRect P = g.m_graphRect;
        const double sx = P.width() / 4.0;
        const double sy = P.height() / 2.0;

        // Indexed [row][column]; row 0 is the lower row on screen.
        const QColor expected[2][4] = { { QColor(0, 0, 255), QColor(0, 255, 0), navy, QColor(255, 0, 0) },
                                        { QColor(255, 255, 0), navy, QColor(0, 0, 255), QColor(0, 255, 0) } };
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 4; ++c)
                QCOMPARE(img.pixelColor(cellCentre(P, sx, sy, c, r)), expected[r][c]);
        }

        // Each cell is stroked one pixel beyond its width; the next cell
        // covers that column unless it is empty.
        const int y = cellCentre(P, sx, sy, 0, 0).y();
        // x1 is the first pixel of column 1, computed the same way the widget places cells.
        const int x1 = static_cast<int>(1 * sx + P.left());
        const int x1End = x1 + static_cast<int>(sx);
        // The pixel one past column 1's width is still green, as its stroke reaches there, and the
        // next one is navy because column 2 holds 0 and draws nothing.
        QCOMPARE(img.pixelColor(x1End, y), QColor(0, 255, 0));
        QCOMPARE(img.pixelColor(x1End + 1, y), navy);
        QCOMPARE(img.pixelColor(x1, y), QColor(0, 255, 0));
        // The pixel just before column 1 belongs to column 0's blue fill; column 0's own
        // overhanging stroke at x1 is painted over by column 1.
        QCOMPARE(img.pixelColor(x1 - 1, y), QColor(0, 0, 255));
    }

    // Views are in cell units; the cases cover fewer than one pixel per cell (lines), more than
    // one (filled rectangles), fractional edges that cut cells in part, and log colouring.
    void matchesPainterPrimitives_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::addColumn<QList<double>>("view"); // minX, maxX, minY, maxY
        QTest::addColumn<bool>("logZ");
        QTest::newRow("zoomed out") << 700 << 900 << QList<double> { 0, 900, 0, 700 } << false;
        QTest::newRow("zoomed in") << 30 << 40 << QList<double> { 2.3, 13.7, 1.1, 9.9 } << false;
        QTest::newRow("wide cells, thin rows") << 500 << 12 << QList<double> { 0, 12, 0, 500 } << false;
        QTest::newRow("thin cells, tall rows") << 6 << 2000 << QList<double> { 0, 2000, 0, 6 } << true;
        QTest::newRow("log, part of the map")
            << 300 << 300 << QList<double> { 50.5, 250.25, 20, 290 } << true;
    }

    // The rasterised cells are exactly what drawing each cell with the
    // painter's own rectangles and lines gives.
    void matchesPainterPrimitives()
    {
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(QList<double>, view);
        QFETCH(bool, logZ);
        XY2DGraphProbe g;
        g.resize(420, 330);
        g.m_showGrid = false;
        g.setUpView(cols, rows);
        // Fixed-seed linear congruential generator so every run and every failure sees the same
        // data; each call returns the top 24 bits.
        quint32 seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        QList<QList<double>> data;
        for (int r = 0; r < rows; ++r) {
            QList<double> row(cols);
            for (int c = 0; c < cols; ++c) {
                const quint32 k = next() % 10;
                // About 30 percent zeros, 40 percent whole numbers below 200 and 30 percent values
                // in hundredths below 200, all inside the manual range 0..200 set below.
                row[c] = k < 3 ? 0 : (k < 7 ? double(next() % 200) : (next() % 20000) / 100.0);
            }
            data << row;
        }
        if (logZ)
            QVERIFY(QMetaObject::invokeMethod(&g, "onLogScale", Q_ARG(bool, true)));
        // A fixed 0..200 range keeps the colours independent of the data, so the reference below
        // can call getColor with the same result.
        g.onAutoScaleZToggled(false);
        g.onMaxZChanged(200);
        g.setMinMaxX(view[0], view[1]);
        g.setMinMaxY(view[2], view[3]);
        // The empty map gives the frame and background the cells are drawn on.
        for (int r = 0; r < rows; ++r)
            g.setData(r, QList<double>(cols, 0.0), 200, false);
        // Rendering all-zero rows first gives the frame, axes and background the reference drawing
        // starts from.
        const QImage empty = exportedImage(g);
        for (int r = 0; r < rows; ++r)
            g.setData(r, data[r], 200, false);
        const QImage img = exportedImage(g);
        const QRect P = g.m_graphRect;

        // Reference drawing: the empty image with each cell drawn by QPainter directly, clipped to
        // the plot.
        QImage expected = empty;
        QPainter painter(&expected);
        painter.setClipRect(P);
        // Pixels per cell unit, using the inclusive pixel span of P so it matches the widget's
        // scale.
        const double sx = (P.right() - P.left() + 1) / (view[1] - view[0]);
        const double sy = (P.bottom() - P.top() + 1) / (view[3] - view[2]);
        // floor and ceil take in cells only partly inside the view, and the clamps keep indices
        // within the data.
        const int rowFirst = std::max(0, int(std::floor(view[2])));
        const int rowEnd = std::min(rows, int(std::ceil(view[3])));
        const int colFirst = std::max(0, int(std::floor(view[0])));
        const int colEnd = std::min(cols, int(std::ceil(view[1])));
        for (int r = rowFirst; r < rowEnd; ++r) {
            // yb and yt are the bottom and top of row r measured up from P's bottom edge.
            const double yb = P.bottom() - (r - view[2]) * sy;
            const double yt = P.bottom() - (r - view[2] + 1) * sy;
            int last = -1;
            for (int c = colFirst; c < colEnd; ++c) {
                const double v = g.m_rows[r][c];
                if (v == 0)
                    continue;
                const int x = int((c - view[0]) * sx + P.left());
                // Where several columns map to one pixel x, only the first non-zero one is drawn.
                if (x == last)
                    continue;
                const QColor colour = g.getColor(v);
                painter.setPen(colour);
                // Cells wider than a pixel become filled rectangles whose outline reaches one
                // pixel past int(sx); narrower cells become one-pixel vertical lines.
                if (sx > 1) {
                    painter.setBrush(colour);
                    painter.drawRect(x, int(yt), int(sx), int(yb - yt));
                } else {
                    painter.drawLine(x, int(yb), x, int(yt));
                }
                last = x;
            }
        }
        painter.end();

        // Counts every differing pixel but keeps the first for the failure message.
        int differing = 0;
        QPoint first;
        for (int y = P.top(); y <= P.bottom(); ++y) {
            for (int x = P.left(); x <= P.right(); ++x) {
                if (img.pixel(x, y) != expected.pixel(x, y) && differing++ == 0)
                    first = QPoint(x, y);
            }
        }
        QVERIFY2(
            differing == 0,
            qPrintable(
                QString("%1 pixels differ, first at (%2, %3)").arg(differing).arg(first.x()).arg(first.y())));
    }

    // 1000 columns share a plot under 300 pixels wide, so every pixel column holds several cells.
    // Each group starts with 0, then 25, then 100s; drawing skips the zero and then every later
    // cell on the same pixel, so the whole line must be blue, the colour of 25.
    void firstNonZeroWinsAPixelColumn()
    {
        XY2DGraphProbe g;
        g.resize(300, 200);
        g.m_showGrid = false;
        const int cols = 1000;
        g.setUpView(cols, 1);
        g.onAutoScaleZToggled(false);
        // The plot rectangle is only known after a render, and the data below depend on it.
        exportedImage(g); // lays out the plot rectangle
        const QRect P = g.m_graphRect;
        const double sx = (P.width()) / static_cast<double>(cols);
        QList<double> row(cols);
        int previous = -1, inGroup = 0;
        for (int c = 0; c < cols; ++c) {
            // Same pixel mapping as the widget's, so the groups match the ones it forms.
            const int x = static_cast<int>(c * sx + P.left());
            inGroup = x == previous ? inGroup + 1 : 0;
            previous = x;
            row[c] = inGroup == 0 ? 0 : (inGroup == 1 ? 25 : 100);
        }
        g.setData(0, row, 100, true);
        const QImage img = exportedImage(g);
        const int y = P.center().y();
        for (int x = P.left(); x <= P.right(); ++x)
            QCOMPARE(img.pixelColor(x, y), QColor(0, 0, 255));
    }

    // An empty row 0 must not stop row 1 from drawing; the empty row's cells show the background.
    void shortFirstRowStillDraws()
    {
        XY2DGraphProbe g;
        g.resize(300, 200);
        g.m_showGrid = false;
        g.setUpView(2, 2);
        g.setData(0, {}, 0, false);
        g.setData(1, { 50, 50 }, 50, true);
        g.onAutoScaleZToggled(false);
        const QImage img = exportedImage(g);
        const QRect P = g.m_graphRect;
        QCOMPARE(img.pixelColor(cellCentre(P, P.width() / 2.0, P.height() / 2.0, 1, 1)), QColor(0, 255, 0));
        QCOMPARE(img.pixelColor(cellCentre(P, P.width() / 2.0, P.height() / 2.0, 1, 0)), navy);
    }

    // Views that are empty, reversed, 1e-12 wide, 1e300 wide, or on a 12 by 9 widget, plus
    // manually initialised axes.
    void degenerateViewsPaint_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<double>>("view"); // minX, maxX, minY, maxY
        QTest::addColumn<bool>("manual");
        QTest::newRow("empty X range") << QSize(300, 200) << QList<double> { 2, 2, 0, 4 } << false;
        QTest::newRow("reversed") << QSize(300, 200) << QList<double> { 4, 0, 4, 0 } << false;
        QTest::newRow("deep zoom") << QSize(300, 200) << QList<double> { 1, 1 + 1e-12, 1, 1 + 1e-12 }
                                   << false;
        QTest::newRow("far away") << QSize(300, 200) << QList<double> { -1e300, 1e300, -1e300, 1e300 }
                                  << false;
        QTest::newRow("tiny widget") << QSize(12, 9) << QList<double> { 0, 4, 0, 4 } << false;
        QTest::newRow("manual with empty span") << QSize(300, 200) << QList<double> { 0, 4, 0, 4 } << true;
    }

    // Odd views and values must neither crash nor reach undefined
    // conversions (the sanitizer build checks this).
    void degenerateViewsPaint()
    {
        QFETCH(QSize, size);
        QFETCH(QList<double>, view);
        QFETCH(bool, manual);
        XY2DGraphProbe g;
        g.resize(size);
        if (manual) {
            g.initManualX(3, 3);
            g.initManualY(3, 3);
        } else {
            g.setUpView(4, 4);
        }
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // NaN and infinite values and maxima, values of ±1e308, and row 2 never written, fed
        // through both linear and log rendering, the 1D cut data, a cut rectangle with NaN and
        // infinity, and a grab with the cut on. Passing means no crash and no sanitizer report;
        // nothing is compared.
        g.setData(0, { nan, inf, -inf, 1 }, inf, false);
        g.setData(1, { 1e308, -1e308, 5, 0 }, nan, false);
        g.setData(3, { 2, 2 }, 2, true);
        g.setMinMaxX(view[0], view[1]);
        g.setMinMaxY(view[2], view[3]);
        g.showPoint(1, 1);
        exportedImage(g);
        QVERIFY(QMetaObject::invokeMethod(&g, "onLogScale", Q_ARG(bool, true)));
        exportedImage(g);
        QList<double> horz, vert;
        g.get1dData(horz, vert);
        g.m_cutAction->setChecked(true);
        g.update1dCutRect(-1e300, 1e300, nan, inf);
        g.grab();
        g.m_cutAction->setChecked(false);
    }

    // A marked point appears only once rows exist. The marker covers the point and the pixel two
    // down and right of it, but not the one two to the right.
    void markedPoints()
    {
        XY2DGraphProbe g;
        g.resize(300, 200);
        g.m_showGrid = false;
        g.setUpView(10, 10);
        g.showPoint(5, 5);
        QImage img = exportedImage(g);
        const QRect P = g.m_graphRect;
        const QPoint c(static_cast<int>(5 * P.width() / 10.0 + P.left()),
                       static_cast<int>(P.bottom() - 5 * P.height() / 10.0));
        QCOMPARE(img.pixelColor(c), navy); // no rows: no points

        g.setData(0, { 0 }, 0, true);
        img = exportedImage(g);
        QCOMPARE(img.pixelColor(c), QColor(255, 0, 0));
        QCOMPARE(img.pixelColor(c + QPoint(2, 2)), QColor(255, 0, 0));
        QCOMPARE(img.pixelColor(c + QPoint(2, 0)), navy);
        g.hidePoint();
        img = exportedImage(g);
        QCOMPARE(img.pixelColor(c), navy);
    }

    // Each row is one line of comma-separated values in six-significant-digit %g form (1e-07,
    // 1.23457e+08), an empty row an empty line. A successful save also makes the chosen folder the
    // new save directory.
    void csvBytes()
    {
        TempWorkspace ws;
        const QString path = ws.filePath("map.csv");
        XY2DGraphProbe g;
        g.setData(0, { 1, 2.5 }, 2.5, false);
        g.setData(1, {}, 0, false);
        g.setData(2, { 1e-7, 123456789 }, 123456789, true);
        graphtest::answerSaveDialog(path);
        g.invoke("onSaveCsv");
        QCOMPARE(ws.readFile("map.csv"), QByteArray("1,2.5\n\n1e-07,1.23457e+08\n"));
        QCOMPARE(QFileInfo(getSaveDir()).canonicalFilePath(), QFileInfo(ws.path()).canonicalFilePath());
    }

    // Missing parent folders are not created; the failure is reported in a message box answered
    // with OK, and the save directory stays as before.
    void csvToAnUnwritablePlace()
    {
        TempWorkspace ws;
        XY2DGraphProbe g;
        g.setData(0, { 1 }, 1, true);
        const QString before = getSaveDir();
        const QString path = ws.filePath("missing/folder/map.csv");
        ModalAnswerer answerer;
        graphtest::answerSaveDialog(path, [&answerer] { answerer.answerNext("OK"); });
        g.invoke("onSaveCsv");
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(getSaveDir(), before);
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.text(), QString("Save %1 failed.").arg(path));
    }

    // While the FileSizeLimit object lives the write fails; the old contents must survive, so the
    // save must not cut the target short before knowing the write works. The inner block ends the
    // limit before the file is read back.
    void csvWriteFailureKeepsTheEarlierFile()
    {
        TempWorkspace ws;
        QVERIFY(ws.writeFile("map.csv", "earlier data"));
        XY2DGraphProbe g;
        g.setData(0, { 1, 2, 3, 4, 5, 6, 7, 8 }, 8, true);
        const QString path = ws.filePath("map.csv");
        ModalAnswerer answerer;
        graphtest::answerSaveDialog(path, [&answerer] { answerer.answerNext("OK"); });
        {
            FileSizeLimit fullDisk;
            g.invoke("onSaveCsv");
        }
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.text(), QString("Save %1 failed.").arg(path));
        QCOMPARE(ws.readFile("map.csv"), QByteArray("earlier data"));
    }

    // An unknown suffix makes the image save fail; the message box is titled Save Image and the
    // existing file stays as it was.
    void failedImageSaveKeepsTheExistingFile()
    {
        TempWorkspace ws;
        const QString path = ws.filePath("map.unknown");
        QVERIFY(ws.writeFile("map.unknown", "earlier data"));
        XY2DGraphProbe g;
        g.resize(400, 300);
        g.setData(0, { 1, 2 }, 2, true);
        ModalAnswerer answerer;
        graphtest::answerSaveDialog(path, [&answerer] { answerer.answerNext("OK"); });
        g.invoke("onSave");
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.title(), QString("Save Image"));
        QCOMPARE(answerer.text(), QString("Save %1 failed.").arg(path));
        QCOMPARE(ws.readFile("map.unknown"), QByteArray("earlier data"));
    }

    // The exported image is the whole widget, colour bar included: a pixel inside the bar equals
    // the same pixel of the bar's own pixmap.
    void imageHoldsTheColourBar()
    {
        XY2DGraphProbe g;
        g.resize(400, 300);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        const QImage img = exportedImage(g);
        QCOMPARE(img.size(), QSize(400, 300));
        const QRect bar = g.m_colorBar->geometry();
        const QImage barImage = g.m_colorBar->getPixmap().toImage();
        QCOMPARE(img.pixelColor(bar.left() + 6, bar.top() + bar.height() / 2),
                 barImage.pixelColor(6, bar.height() / 2));
    }

    // Reverse swaps min with max and half-min with half-max and leaves half alone, so doing it
    // twice gives back the default order.
    void reverseTwiceRestores()
    {
        XY2DGraphProbe g;
        g.invoke("onColorReverse");
        QCOMPARE(XY2DGraphWidget::colMin, QColor("#ff0000"));
        QCOMPARE(XY2DGraphWidget::colHalfMin, QColor("#ffff00"));
        QCOMPARE(XY2DGraphWidget::colHalf, QColor("#00ff00"));
        QCOMPARE(XY2DGraphWidget::colHalfMax, QColor("#0000ff"));
        QCOMPARE(XY2DGraphWidget::colMax, QColor("#000000"));
        g.invoke("onColorReverse");
        QCOMPARE(XY2DGraphWidget::colMin, QColor("#000000"));
        QCOMPARE(XY2DGraphWidget::colMax, QColor("#ff0000"));
    }

    // A pattern chosen on map a also repaints b, as the colours are static, but only a emits
    // onColorBarChanged, with itself as argument. Grayscale puts white at the top, so b's single
    // cell at its maximum 100 turns white.
    void patternReachesOtherMaps()
    {
        XY2DGraphProbe a, b;
        for (XY2DGraphProbe *g : { &a, &b }) {
            g->resize(300, 200);
            g->m_showGrid = false;
            g->setUpView(1, 1);
            g->setData(0, { 100 }, 100, true);
        }
        QSignalSpy spyA(&a, &XY2DGraphWidget::onColorBarChanged);
        QSignalSpy spyB(&b, &XY2DGraphWidget::onColorBarChanged);
        a.invoke("onPatternGrays");
        QCOMPARE(spyA.size(), 1);
        QCOMPARE(spyA.first().first().value<XY2DGraphWidget *>(), &a);
        QCOMPARE(spyB.size(), 0);
        const QImage img = exportedImage(b);
        QCOMPARE(img.pixelColor(b.m_graphRect.center()), QColor("#ffffff"));
    }

    // Colours are listed from max down to min.
    void presets_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QStringList>("colours"); // max, halfMax, half, halfMin, min
        QTest::newRow("rainbow2") << "onPatternRainbow2"
                                  << QStringList { "#ff0000", "#ffff00", "#00ff00", "#0000ff", "#ff00ff" };
        QTest::newRow("blue red green")
            << "onPatternBlueRedGreen"
            << QStringList { "#00ff00", "#808000", "#ff0000", "#800080", "#0000ff" };
        QTest::newRow("red white blue")
            << "onPatternRedWhiteBlue"
            << QStringList { "#0000ff", "#8080ff", "#ffffff", "#ff8080", "#ff0000" };
        QTest::newRow("cyan magenta")
            << "onPatternCyanMagenta"
            << QStringList { "#ff00ff", "#c040ff", "#8080ff", "#40c0ff", "#00ffff" };
        QTest::newRow("yellow hot") << "onPatternYellowHot"
                                    << QStringList { "#ffffff", "#ffff00", "#ff0000", "#800000", "#000000" };
        QTest::newRow("blue") << "onPatternBlue"
                              << QStringList { "#ffffff", "#c0c0ff", "#0000ff", "#000080", "#000000" };
    }

    // Each preset sets all five map colours and leaves the background alone.
    void presets()
    {
        QFETCH(QString, slot);
        QFETCH(QStringList, colours);
        XY2DGraphProbe g;
        g.invoke(slot.toLatin1().constData());
        QCOMPARE(XY2DGraphWidget::colMax, QColor(colours[0]));
        QCOMPARE(XY2DGraphWidget::colHalfMax, QColor(colours[1]));
        QCOMPARE(XY2DGraphWidget::colHalf, QColor(colours[2]));
        QCOMPARE(XY2DGraphWidget::colHalfMin, QColor(colours[3]));
        QCOMPARE(XY2DGraphWidget::colMin, QColor(colours[4]));
        QCOMPARE(XYGraphWidget::m_backGroundColor, navy);
    }

    // An invalid colour among the first five makes updateColor fail and change nothing, not even
    // colMax. An invalid sixth colour is accepted, the five are set, and the background stays
    // navy.
    void updateColorChecksItsInput()
    {
        XY2DGraphProbe g;
        QVERIFY(!g.updateColor(Qt::white, Qt::white, Qt::white, QColor(), Qt::white, Qt::white));
        QCOMPARE(XY2DGraphWidget::colMax, QColor("#ff0000"));
        QCOMPARE(XYGraphWidget::m_backGroundColor, navy);
        QVERIFY(g.updateColor(Qt::white, Qt::white, Qt::white, Qt::white, Qt::white, QColor()));
        QCOMPARE(XY2DGraphWidget::colMin, QColor(Qt::white));
        QCOMPARE(XYGraphWidget::m_backGroundColor, navy);
    }

    // onNextModal handles the next modal dialog; rejecting it must leave the colour as it was and
    // emit no signal.
    void cancelledColourDialogChangesNothing()
    {
        XY2DGraphProbe g;
        QSignalSpy spy(&g, &XY2DGraphWidget::onColorBarChanged);
        QString title;
        onNextModal([&title](QWidget *w) {
            title = w->windowTitle();
            static_cast<QDialog *>(w)->reject();
        });
        g.invoke("onHalfMaxColor");
        QCOMPARE(title, QString("Half Max Color"));
        QCOMPARE(spy.size(), 0);
        QCOMPARE(XY2DGraphWidget::colHalfMax, QColor("#ffff00"));
    }

    // The colour picked in the accepted dialog becomes the shared background, with one change
    // signal.
    void pickedColourIsStored()
    {
        XY2DGraphProbe g;
        QSignalSpy spy(&g, &XY2DGraphWidget::onColorBarChanged);
        onNextModal([](QWidget *w) {
            auto *dialog = qobject_cast<QColorDialog *>(w);
            QVERIFY(dialog);
            dialog->setCurrentColor(QColor(1, 2, 3));
            dialog->accept();
        });
        g.invoke("onBackGroundColor");
        QCOMPARE(XYGraphWidget::m_backGroundColor, QColor(1, 2, 3));
        QCOMPARE(spy.size(), 1);
    }

    // A right-button press on the colour bar builds m_colorBarMenu with eight patterns and seven
    // edit entries; the Max Color entry's icon shows the current max colour, red.
    void colourBarMenu()
    {
        XY2DGraphProbe g;
        g.resize(400, 300);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QTest::mousePress(g.m_colorBar, Qt::RightButton, {}, g.m_colorBar->rect().center());
        QVERIFY(g.m_colorBarMenu);
        QStringList texts;
        for (QAction *a : g.m_colorBarMenu->actions())
            texts << a->text();
        QCOMPARE(texts,
                 QStringList({ "Pattern - Rainbow1", "Pattern - Rainbow2", "Pattern - Grayscale",
                               "Pattern - BlueRedGreen", "Pattern - RedWhiteBlue", "Pattern - CyanMagenta",
                               "Pattern - YellowHot", "Pattern - Blue", " Edit - Max Color",
                               " Edit - Half Max Color", " Edit - Half Color", " Edit - Half Min Color",
                               " Edit - Min Color", "Edit - Reverse", " Edit - Back Ground Color" }));
        QCOMPARE(g.m_colorBarMenu->actions()[8]->icon().pixmap(15, 15).toImage().pixelColor(7, 7),
                 QColor("#ff0000"));
        QTest::mouseRelease(g.m_colorBar, Qt::RightButton, {}, g.m_colorBar->rect().center());

        QSignalSpy spy(&g, &XY2DGraphWidget::onColorBarChanged);
        // Entry 2 is Grayscale, which sets max to white and emits one signal.
        g.m_colorBarMenu->actions()[2]->trigger();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(XY2DGraphWidget::colMax, QColor("#ffffff"));
        // After the menu is hidden the member reads null, so code must not hold on to the menu
        // past its hiding.
        g.m_colorBarMenu->hide();
        QVERIFY(!g.m_colorBarMenu);
    }
};

VZ_TEST_MAIN(TestXY2DGraphWidget)
#include "tst_xy2dgraphwidget.moc"
