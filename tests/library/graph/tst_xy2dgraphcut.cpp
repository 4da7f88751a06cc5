/*
 * Exercises the one-dimensional cut and the ROI selection of XY2DGraphWidget through
 * XY2DGraphProbe, which exposes members such as m_cutAction, m_cutMinX and m_graphRect. Most tests
 * fill a grid with setUpView and setData rows, check m_cutAction to open the cut, and set the cut
 * rectangle with update1dCutRect. They then read the horizontal and vertical projection graphs
 * from cutGraph(false) and cutGraph(true) through VectorGraphAccess member pointers such as
 * h->*VA::data. Pixel and mouse tests paint first, through showAndPaint or exportedImage, because
 * m_graphRect and m_cutPixelRect are only laid out during painting. The ROI tests enable selection
 * with enalbeRoiSelect and check the rectangles that reach ViewSelectedROI.
 */
#include "graphimage.h"
#include "testmain.h"
#include "viewselectedroi.h"
#include "xy2dgraphprobe.h"
#include "xyrangeinputdialog.h"

#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QToolTip>

// Needed for reading QList<QRect> values back from a QVariant.
Q_DECLARE_METATYPE(QList<QRect>)

namespace {

using VA = VectorGraphAccess;

// 4 rows x 5 columns of ones, one axis unit per cell, view 0..5 x 0..4.
void fillOnes(XY2DGraphProbe &g)
{
    g.setUpView(5, 4);
    // The last argument is true only on row 3, the final row, as in the other fills in this file.
    for (int r = 0; r < 4; ++r)
        g.setData(r, QList<double>(5, 1.0), 1, r == 3);
}

void showAndPaint(XY2DGraphProbe &g)
{
    g.show();
    // QVERIFY inside a helper returns only from the helper; the failure is still recorded, but the
    // caller keeps running.
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    g.grab(); // runs the paint event, which lays out the plot and the cut
}

QStringList actionTexts(QWidget *w)
{
    QStringList out;
    for (QAction *a : w->actions())
        out << a->text();
    return out;
}

// A move without a pressed button, as mouse tracking delivers it.
void moveTo(QWidget &w, const QPoint &p)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(w.mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers synchronously, so any tooltip is decided before the caller's next line.
    QApplication::sendEvent(&w, &move);
}

} // namespace

class TestXY2DGraphCut : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<QList<QRect>>(); }

    // The view is 5 x 4 cells of ones and the cut is x 1..3, y 0..2. Each column therefore sums
    // two rows and each row sums two columns, giving 2 everywhere. Inside-only zeroes the cells
    // outside the cut: columns 1 and 2 horizontally, and the two lowest rows, which come last in
    // the vertical list.
    void projections_data()
    {
        QTest::addColumn<bool>("insideOnly");
        QTest::addColumn<QList<double>>("horz");
        QTest::addColumn<QList<double>>("vert");
        QTest::newRow("all") << false << QList<double> { 2, 2, 2, 2, 2 } << QList<double> { 2, 2, 2, 2 };
        QTest::newRow("inside only") << true << QList<double> { 0, 2, 2, 0, 0 }
                                     << QList<double> { 0, 0, 2, 2 };
    }

    void projections()
    {
        QFETCH(bool, insideOnly);
        QFETCH(QList<double>, horz);
        QFETCH(QList<double>, vert);
        XY2DGraphProbe g;
        g.resize(400, 300);
        fillOnes(g);
        g.setDisplay1dCutIntensity(true);
        g.m_cutAction->setChecked(true);
        QVERIFY(g.m_insideOnlyAction->isVisible());
        QVERIFY(g.m_cutActive);
        QCOMPARE(g.m_mode, 1);
        // The arguments are x1, x2, y1, y2 in cells.
        g.update1dCutRect(1, 3, 0, 2);
        if (insideOnly)
            g.m_insideOnlyAction->setChecked(true);

        VectorGraphWidget *h = g.cutGraph(false);
        VectorGraphWidget *v = g.cutGraph(true);
        QVERIFY(h && v);
        QCOMPARE(h->*VA::data, horz);
        QCOMPARE(h->*VA::index, QList<double>({ 0, 1, 2, 3, 4 }));
        QCOMPARE(h->*VA::maxValue, 2.0);
        QCOMPARE(h->*VA::nameX, QString("X"));
        QCOMPARE(h->*VA::nameY, QString("Y 0-2"));
        // Inside is the 2 x 2 block of ones, 4. Total-X is 5 columns x 2 rows = 10, and Total-Y is
        // 4 rows x 2 columns = 8.
        QCOMPARE(h->*VA::notes, QString("Inside: 4 / Total-X: 10"));
        QCOMPARE(v->*VA::data, vert);
        // The vertical projection lists rows from the top down, hence index 3..0.
        QCOMPARE(v->*VA::index, QList<double>({ 3, 2, 1, 0 }));
        QCOMPARE(v->*VA::nameX, QString("Y"));
        QCOMPARE(v->*VA::nameY, QString("X 1-3"));
        QCOMPARE(v->*VA::notes, QString("Inside: 4 / Total-Y: 8"));
        QCOMPARE(v->*VA::minX, 4.0); // runs from the top down
        QCOMPARE(v->*VA::maxX, 0.0);
        QVERIFY(v->isDoubleBuffered());
        QCOMPARE(v->rotation(), 90.0);

        QCOMPARE(actionTexts(h),
                 QStringList(
                     { "Save PNG...", "Save CSV...", "Auto Scale Y", "Edit Min Y ...", "Edit Max Y ..." }));
        QVERIFY(g.m_cutRangeDialog);
    }

    void logScaleReachesProjections()
    {
        XY2DGraphProbe g;
        g.resize(400, 300);
        fillOnes(g);
        g.m_cutAction->setChecked(true);
        // invokeMethod by name returns false when no such invokable exists, so the QVERIFY also
        // checks the slot is there.
        QVERIFY(QMetaObject::invokeMethod(&g, "onLogScale", Q_ARG(bool, true)));
        QVERIFY(g.cutGraph(false)->*VA::logScaleY);
        QVERIFY(g.cutGraph(true)->*VA::logScaleY);
    }

    void cutRectangles_data()
    {
        QTest::addColumn<bool>("simply");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QList<double>>("given"); // x1, x2, y1, y2
        QTest::addColumn<QList<double>>("cut"); // minX, maxX, minY, maxY
        // In cell units -3 clamps to 0, 2.5 becomes 3, 1.5 becomes 2 and 99 clamps to 10. A
        // reversed pair is swapped as well as rounded, 7.4/2.6 to 3/7. The Simply variant only
        // swaps. With manual axes a column is 10 X units, so 125 lies at 2.5 columns and becomes
        // 130.
        QTest::newRow("clamped and rounded")
            << false << false << QList<double> { -3, 2.5, 1.5, 99 } << QList<double> { 0, 3, 2, 10 };
        QTest::newRow("reversed pair")
            << false << false << QList<double> { 7.4, 2.6, 9, 1 } << QList<double> { 3, 7, 1, 9 };
        QTest::newRow("simply keeps values")
            << true << false << QList<double> { 5, 1, 7, 3 } << QList<double> { 1, 5, 3, 7 };
        // Manual axes hold the rectangle in axis units (X 100..300 over 20
        // columns, Y 0..10 over 10 rows).
        QTest::newRow("manual axes") << false << true << QList<double> { 125, 260, 2.4, 7.6 }
                                     << QList<double> { 130, 260, 2, 8 };
        QTest::newRow("manual axes clamp")
            << false << true << QList<double> { 50, 900, -5, 50 } << QList<double> { 100, 300, 0, 10 };
    }

    void cutRectangles()
    {
        QFETCH(bool, simply);
        QFETCH(bool, manual);
        QFETCH(QList<double>, given);
        QFETCH(QList<double>, cut);
        XY2DGraphProbe g;
        g.resize(400, 300);
        if (manual) {
            g.initManualX(100, 300);
            g.initManualY(0, 10);
        } else {
            g.setUpView(20, 10);
        }
        for (int r = 0; r < 10; ++r)
            g.setData(r, QList<double>(20, 1.0), 1, false);
        g.m_cutAction->setChecked(true);
        if (simply)
            g.update1dCutRectSimply(given[0], given[1], given[2], given[3]);
        else
            g.update1dCutRect(given[0], given[1], given[2], given[3]);
        QCOMPARE(QList<double>({ g.m_cutMinX, g.m_cutMaxX, g.m_cutMinY, g.m_cutMaxY }), cut);
        // The range dialog's xMaxEdit shows the stored max through QString::number, e.g. "3" or
        // "260".
        QCOMPARE(g.m_cutRangeDialog->findChild<QLineEdit *>("xMaxEdit")->text(), QString::number(cut[1]));
    }

    // With manual axes, opening the cut covers the whole map, so each of the 20 columns sums 10
    // rows and each of the 10 rows sums 20 columns.
    void manualAxesSumTheWholeMap()
    {
        XY2DGraphProbe g;
        g.resize(400, 300);
        g.initManualX(100, 300);
        g.initManualY(0, 10);
        for (int r = 0; r < 10; ++r)
            g.setData(r, QList<double>(20, 1.0), 1, false);
        g.m_cutAction->setChecked(true);
        QCOMPARE(QList<double>({ g.m_cutMinX, g.m_cutMaxX, g.m_cutMinY, g.m_cutMaxY }),
                 QList<double>({ 100, 300, 0, 10 }));
        QCOMPARE(g.cutGraph(false)->*VA::data, QList<double>(20, 10.0));
        QCOMPARE(g.cutGraph(true)->*VA::data, QList<double>(10, 20.0));
    }

    // Row 0 has one value and row 1 has three. Column 0 sums 1+1 = 2, column 1 has 2 and column 2
    // has 3. The vertical list gives the top row first: row 1 = 6, then row 0 = 1.
    void shortFirstRowCutCoversEveryColumn()
    {
        XY2DGraphProbe g;
        g.resize(400, 300);
        g.setUpView(3, 2);
        g.setData(0, { 1 }, 1, false);
        g.setData(1, { 1, 2, 3 }, 3, true);
        g.m_cutAction->setChecked(true);
        QCOMPARE(g.m_cutMaxX, 3.0);
        QCOMPARE(g.cutGraph(false)->*VA::data, QList<double>({ 2, 2, 3 }));
        QCOMPARE(g.cutGraph(true)->*VA::data, QList<double>({ 6, 1 }));
        // An oversized request clamps to the 3 columns.
        g.update1dCutRect(0, 50, 0, 50);
        QCOMPARE(g.m_cutMaxX, 3.0);
    }

    void cutLines_data()
    {
        QTest::addColumn<QList<double>>("cut"); // minX, maxX, minY, maxY in cells
        QTest::newRow("inner") << QList<double> { 5, 15, 3, 7 };
        QTest::newRow("whole map") << QList<double> { 0, 20, 0, 10 };
    }

    // The cut is drawn as four red dashed lines across the whole plot.
    void cutLines()
    {
        QFETCH(QList<double>, cut);
        XY2DGraphProbe g;
        g.resize(500, 400);
        g.m_showGrid = false;
        g.setUpView(20, 10);
        for (int r = 0; r < 10; ++r)
            g.setData(r, QList<double>(20, 0.0), 1, r == 9);
        g.m_cutAction->setChecked(true);
        g.update1dCutRect(cut[0], cut[1], cut[2], cut[3]);
        const QImage img = exportedImage(g);
        const QRect R = g.m_graphRect;
        // px and py are pixels per cell. Y grows upward, so the top edge is measured from maxY: in
        // a 400 x 200 plot, minX 5 sits 100 px right of R.left() and maxY 7 sits 60 px below
        // R.top().
        const double px = R.width() / 20.0, py = R.height() / 10.0;
        const int left = static_cast<int>(cut[0] * px + R.left());
        const int top = static_cast<int>((10 - cut[3]) * py + R.top());
        // The right and bottom are one less than start plus size because QRect corners are
        // inclusive.
        const QRect expected(QPoint(left, top),
                             QPoint(left - 1 + static_cast<int>((cut[1] - cut[0]) * px),
                                    top - 1 + static_cast<int>((cut[3] - cut[2]) * py)));
        QCOMPARE(g.m_cutPixelRect, expected);
        auto redAlongRow = [&](int y) {
            int red = 0;
            for (int x = R.left(); x <= R.right(); ++x)
                red += img.pixelColor(x, y) == QColor(Qt::red);
            return red;
        };
        auto redAlongColumn = [&](int x) {
            int red = 0;
            for (int y = R.top(); y <= R.bottom(); ++y)
                red += img.pixelColor(x, y) == QColor(Qt::red);
            return red;
        };
        // Dashed: clearly present, clearly broken, and only where inside the plot.
        for (int y : { expected.top(), expected.bottom() }) {
            // An edge row outside the plot is skipped. Inside it, more than a quarter of the row
            // is red but not all of it, which is the dash pattern.
            if (R.contains(R.left(), y)) {
                QVERIFY(redAlongRow(y) > R.width() / 4);
                QVERIFY(redAlongRow(y) < R.width());
            }
        }
        for (int x : { expected.left(), expected.right() }) {
            if (R.contains(x, R.top()))
                QVERIFY(redAlongColumn(x) > R.height() / 4);
        }
        // Only the two vertical lines cross the centre row, so at most 2 red pixels are allowed.
        // The row moves down one if the top edge lies on the centre.
        QCOMPARE(redAlongRow(R.center().y() + (expected.top() == R.center().y() ? 1 : 0)) <= 2, true);
    }

    // The ranges are widened to the step, not rounded: 1.2 goes down to 1.0 and 3.7 goes up to 4.0
    // rather than to the nearer 3.5. Values beyond the 10 x 10 data clamp to 0 and 10.
    void snapping_data()
    {
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("snappedA");
        QTest::addColumn<double>("snappedB");
        QTest::newRow("half steps") << 0.5 << 1.2 << 3.7 << 1.0 << 4.0;
        QTest::newRow("clamped to the data") << 1.0 << -4.0 << 30.0 << 0.0 << 10.0;
    }

    void snapping()
    {
        QFETCH(double, step);
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(double, snappedA);
        QFETCH(double, snappedB);
        XY2DGraphProbe g;
        g.setStepX(step);
        g.setStepY(step);
        for (int r = 0; r < 10; ++r)
            g.setData(r, QList<double>(10, 1.0), 1, false);
        // These are in-out arguments; update1dCutRangeX and update1dCutRangeY write the snapped
        // values back into them.
        double x1 = a, x2 = b, y1 = a, y2 = b;
        g.update1dCutRangeX(x1, x2);
        g.update1dCutRangeY(y1, y2);
        QCOMPARE(x1, snappedA);
        QCOMPARE(x2, snappedB);
        QCOMPARE(y1, snappedA);
        QCOMPARE(y2, snappedB);
    }

    // The rows match one third of the widget's size with a floor of 150: 600/3 = 200 and 900/3 =
    // 300, while 449/3 = 149 and 300/3 = 100 both give 150.
    void windowThickness_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("horzHeight");
        QTest::addColumn<int>("vertWidth");
        QTest::newRow("small") << QSize(300, 449) << 150 << 150;
        QTest::newRow("tall") << QSize(300, 600) << 200 << 150;
        QTest::newRow("wide") << QSize(900, 300) << 150 << 300;
    }

    void windowThickness()
    {
        QFETCH(QSize, size);
        QFETCH(int, horzHeight);
        QFETCH(int, vertWidth);
        XY2DGraphProbe g;
        g.resize(size);
        fillOnes(g);
        g.m_cutAction->setChecked(true);
        QCOMPARE(g.cutGraph(false)->window()->height(), horzHeight);
        QCOMPARE(g.cutGraph(true)->window()->width(), vertWidth);
    }

    void windowsFollowTheParent()
    {
        QWidget parent;
        parent.resize(500, 400);
        parent.move(100, 300);
        auto *g = new XY2DGraphProbe(&parent);
        g->setGeometry(0, 0, 500, 400);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        fillOnes(*g);
        g->m_cutAction->setChecked(true);
        QWidget *h = g->cutGraph(false)->window();
        QWidget *v = g->cutGraph(true)->window();
        // The positions are recorded before the move so that only the shift is compared.
        const QPoint hAt = h->pos(), vAt = v->pos(), popupAt = g->m_cutRangeDialog->pos();
        // Above the parent and right of it.
        QCOMPARE(h->frameGeometry().top(), parent.frameGeometry().top() - h->height());
        // frameGeometry().right() is the parent's last column, inclusive, and the vertical
        // window's left frame must equal it.
        QCOMPARE(v->frameGeometry().left(), parent.frameGeometry().right());

        parent.move(137, 311);
        // Called directly; the parent moved by (137-100, 311-300) = (37, 11), and both windows and
        // the range dialog must shift by exactly that.
        g->onParentMoved();
        QCOMPARE(h->pos(), hAt + QPoint(37, 11));
        QCOMPARE(v->pos(), vAt + QPoint(37, 11));
        QCOMPARE(g->m_cutRangeDialog->pos(), popupAt + QPoint(37, 11));
    }

    // After "Zoom In" sets mode 2, a click near the plot's top-left shrinks the view. The
    // horizontal projection's maxX follows the view's maxX, and the vertical one, which runs top
    // down, starts at the view's maxY.
    void projectionsFollowAZoomClick()
    {
        XY2DGraphProbe g;
        g.resize(500, 400);
        g.setUpView(20, 10);
        for (int r = 0; r < 10; ++r)
            g.setData(r, QList<double>(20, 1.0), 1, r == 9);
        g.m_cutAction->setChecked(true);
        showAndPaint(g);
        for (QAction *a : g.actions()) {
            if (a->text() == "Zoom In")
                a->trigger();
        }
        QCOMPARE(g.m_mode, 2);
        QTest::mouseClick(&g, Qt::LeftButton, {}, g.m_graphRect.topLeft() + QPoint(1, 1));
        QVERIFY(g.m_maxX < 20);
        QCOMPARE(g.cutGraph(false)->*VA::maxX, g.m_maxX);
        QCOMPARE(g.cutGraph(true)->*VA::minX, g.m_maxY);
    }

    // clearData closes both projections and clears m_cutActive but leaves the action checked. New
    // data then reopens them with an empty name and zero sums, and unchecking closes them and
    // removes the range dialog.
    void clearDataClosesAndDataReopens()
    {
        XY2DGraphProbe g;
        g.resize(400, 300);
        fillOnes(g);
        g.m_cutAction->setChecked(true);
        QVERIFY(g.cutGraph(false));
        g.clearData();
        QVERIFY(!g.cutGraph(false));
        QVERIFY(!g.cutGraph(true));
        QVERIFY(!g.m_cutActive);
        QVERIFY(g.m_cutAction->isChecked());
        g.setData(0, { 1, 1 }, 1, true);
        QVERIFY(g.cutGraph(false));
        QCOMPARE(g.cutGraph(false)->*VA::nameY, QString());
        for (double v : g.cutGraph(false)->*VA::data)
            QCOMPARE(v, 0.0);
        g.m_cutAction->setChecked(false);
        QVERIFY(!g.cutGraph(true));
        QVERIFY(!g.m_cutRangeDialog);
    }

    // A Gaussian with N = 0 adds no peak. The cut is expected to cover the whole 0..5 x 0..4 map
    // afterwards.
    void gaussOverlay()
    {
        XY2DGraphProbe g;
        g.resize(400, 300);
        fillOnes(g);
        g.m_cutAction->setChecked(true);
        PeakSearch::Gaussian gx, gy;
        gx.N = 3;
        gx.center = 2;
        gx.sigma = 1;
        gy.N = 0;
        g.show1dCutWithGauss(gx, gy);
        QCOMPARE((g.cutGraph(false)->*VA::peaks).size(), 1);
        QCOMPARE((g.cutGraph(true)->*VA::peaks).size(), 0);
        QCOMPARE(QList<double>({ g.m_cutMinX, g.m_cutMaxX, g.m_cutMinY, g.m_cutMaxY }),
                 QList<double>({ 0, 5, 0, 4 }));
    }

    // Row r holds {r,1,1,1,1}, and the view takes columns 0..1 and rows 1..2. Column 0 sums 1+2 =
    // 3 and column 1 sums 2. Row 1 sums 1+1 = 2 and row 2 sums 2+1 = 3, listed bottom row first.
    void sumsOverTheView()
    {
        XY2DGraphProbe g;
        g.setUpView(5, 4);
        for (int r = 0; r < 4; ++r)
            g.setData(r, { 1.0 * r, 1, 1, 1, 1 }, 4, false);
        g.setMinMaxX(0, 2);
        g.setMinMaxY(1, 3);
        QList<double> horz, vert;
        g.get1dData(horz, vert);
        QCOMPARE(horz, QList<double>({ 3, 2 }));
        QCOMPARE(vert, QList<double>({ 2, 3 }));
    }

    // Edges 1 to 4 are left, right, top and bottom. The rows expect a press within 4 pixels of an
    // edge to grab it, while 5 or 6 pixels miss.
    void edgeGrab_data()
    {
        QTest::addColumn<int>("edge");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("grabbed");
        QTest::newRow("left +3") << 1 << 3 << 1;
        QTest::newRow("left -4") << 1 << -4 << 1;
        QTest::newRow("left +5 misses") << 1 << 5 << 0;
        QTest::newRow("right -4") << 2 << -4 << 2;
        QTest::newRow("top +4") << 3 << 4 << 3;
        QTest::newRow("bottom -2") << 4 << -2 << 4;
        QTest::newRow("bottom +6 misses") << 4 << 6 << 0;
    }

    void edgeGrab()
    {
        QFETCH(int, edge);
        QFETCH(int, offset);
        QFETCH(int, grabbed);
        XY2DGraphProbe g;
        g.resize(500, 400);
        g.setUpView(20, 10);
        for (int r = 0; r < 10; ++r)
            g.setData(r, QList<double>(20, 1.0), 1, r == 9);
        g.m_cutAction->setChecked(true);
        g.update1dCutRect(5, 15, 3, 7);
        showAndPaint(g);
        const QRect c = g.m_cutPixelRect;
        const QRect R = g.m_graphRect;
        // Offset 7 pixels from the centre, so only the coordinate set below lies near a cut edge.
        QPoint p(R.center().x() + 7, R.center().y() + 7);
        switch (edge) {
        case 1:
            p.setX(c.left() + offset);
            break;
        case 2:
            p.setX(c.right() + offset);
            break;
        case 3:
            p.setY(c.top() + offset);
            break;
        default:
            p.setY(c.bottom() + offset);
            break;
        }
        QTest::mousePress(&g, Qt::LeftButton, {}, p);
        QCOMPARE(g.m_cutEdge, grabbed);
        if (grabbed)
            QCOMPARE(g.cursor().shape(), grabbed <= 2 ? Qt::SplitHCursor : Qt::SplitVCursor);
        QTest::mouseRelease(&g, Qt::LeftButton, {}, p);
    }

    // Dragging the left edge from 5 to 17.5 passes the right edge at 15. The test expects the pair
    // to swap, with 15 as min and 17.5 stored as 18 as max; the vertical graph's name follows.
    void dragLeftEdgeBeyondRight()
    {
        XY2DGraphProbe g;
        g.resize(500, 400);
        g.setUpView(20, 10);
        for (int r = 0; r < 10; ++r)
            g.setData(r, QList<double>(20, 1.0), 1, r == 9);
        g.m_cutAction->setChecked(true);
        g.update1dCutRect(5, 15, 3, 7);
        showAndPaint(g);
        const QRect c = g.m_cutPixelRect;
        const QRect R = g.m_graphRect;
        QTest::mousePress(&g, Qt::LeftButton, {}, QPoint(c.left() + 3, R.center().y()));
        // Release in the middle of column 17: 17.5 in axis units.
        const int x = R.left() + static_cast<int>(17.5 * R.width() / 20.0);
        QTest::mouseRelease(&g, Qt::LeftButton, {}, QPoint(x, R.center().y()));
        QCOMPARE(g.m_cutEdge, 0);
        QCOMPARE(g.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(QList<double>({ g.m_cutMinX, g.m_cutMaxX, g.m_cutMinY, g.m_cutMaxY }),
                 QList<double>({ 15, 18, 3, 7 }));
        QCOMPARE(g.cutGraph(true)->*VA::nameY, QString("X 15-18"));

        // A release beyond the plot clamps to its edge.
        g.grab();
        QTest::mousePress(&g, Qt::LeftButton, {}, QPoint(g.m_cutPixelRect.right() - 2, R.center().y()));
        QCOMPARE(g.m_cutEdge, 2);
        // A release 50 pixels past the plot clamps maxX to the 20-column edge.
        QTest::mouseRelease(&g, Qt::LeftButton, {}, QPoint(R.right() + 50, R.center().y()));
        QCOMPARE(g.m_cutMaxX, 20.0);
    }

    void typeTopEdge_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("maxY");
        // A right-click on the top edge opens m_rangeEdit holding the current maxY, 7. Typing 8.2
        // is stored as 9 and 12 leaves 7. Letters read as 0, below the bottom edge 3, and the test
        // expects maxY 3.
        QTest::newRow("inside the view") << "8.2" << 9.0;
        QTest::newRow("above the view") << "12" << 7.0;
        QTest::newRow("letters are 0 and 0 is in view") << "abc" << 3.0;
    }

    void typeTopEdge()
    {
        QFETCH(QString, typed);
        QFETCH(double, maxY);
        XY2DGraphProbe g;
        g.resize(500, 400);
        g.setUpView(20, 10);
        for (int r = 0; r < 10; ++r)
            g.setData(r, QList<double>(20, 1.0), 1, r == 9);
        g.m_cutAction->setChecked(true);
        g.update1dCutRect(5, 15, 3, 7);
        showAndPaint(g);
        const QRect R = g.m_graphRect;
        QTest::mousePress(&g, Qt::RightButton, {}, QPoint(R.center().x() + 7, g.m_cutPixelRect.top() + 1));
        QCOMPARE(g.m_cutEdge, 3);
        QVERIFY(g.m_rangeEdit);
        QCOMPARE(g.m_rangeEdit->text(), QString("7"));
        g.m_rangeEdit->setText(typed);
        QTest::keyClick(g.m_rangeEdit, Qt::Key_Return);
        // Return commits the value, removes the editor and releases the edge.
        QVERIFY(!g.m_rangeEdit);
        QCOMPARE(g.m_cutEdge, 0);
        QCOMPARE(g.m_cutMaxY, maxY);
    }

    void valueReadOut_data()
    {
        QTest::addColumn<int>("decimalX");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("expected");
        // Every row holds {0,-2,1,7,1}, and the point is the centre of cell (column, 1). Column 3
        // holds 7. With two X decimals the X shows the cell centre, 3.5. The zero and negative
        // cells show no tip.
        QTest::newRow("whole") << 0 << 3 << "X:3 Y:1 i:7";
        QTest::newRow("centred with decimals") << 2 << 3 << "X:3.5 Y:1 i:7";
        QTest::newRow("zero cell") << 0 << 0 << "";
        QTest::newRow("negative cell") << 0 << 1 << "";
    }

    void valueReadOut()
    {
        QFETCH(int, decimalX);
        QFETCH(int, column);
        QFETCH(QString, expected);
        XY2DGraphProbe g;
        g.resize(500, 400);
        g.setUpView(5, 4);
        g.setDecimalX(decimalX);
        for (int r = 0; r < 4; ++r)
            g.setData(r, { 0, -2, 1, 7, 1 }, 7, r == 3);
        showAndPaint(g);
        const QRect R = g.m_graphRect;
        const QPoint p(R.left() + static_cast<int>((column + 0.5) * R.width() / 5.0),
                       R.bottom() - static_cast<int>(1.5 * R.height() / 4.0));
        moveTo(g, p);
        QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), expected);
        QToolTip::hideText();
        // The border pixels show nothing.
        moveTo(g, QPoint(R.left(), p.y()));
        // QTRY_VERIFY retries until its timeout, since hiding the tip can take a pass of the event
        // loop.
        QTRY_VERIFY(!QToolTip::isVisible() || QToolTip::text().isEmpty());
    }

    void roiActionOnce()
    {
        XY2DGraphProbe g;
        const int before = static_cast<int>(g.actions().size());
        // A zero-width region creates no action. The next two calls add exactly one "Select
        // ROI..." action between them.
        g.enalbeRoiSelect(QRect(0, 0, 0, 5));
        QVERIFY(!g.m_roiAction);
        g.enalbeRoiSelect(QRect(QPoint(0, 0), QPoint(9, 9)));
        g.enalbeRoiSelect(QRect(QPoint(0, 0), QPoint(19, 19)));
        QCOMPARE(g.actions().size(), before + 1);
        QCOMPARE(actionTexts(&g).last(), QString("Select ROI..."));
    }

    void roiFromDrags_data()
    {
        QTest::addColumn<QList<double>>("drag"); // x_min, x_max, y_min, y_max in axis units
        QTest::addColumn<QRect>("stored");
        // Drags in axis units are rounded to cells, 2.4 to 2, 6.6 to 7, 1.5 to 2 and 3.49 to 3.
        // They are then clipped to 0..9, and a drag wholly outside stores a null QRect.
        QTest::newRow("rounded") << QList<double> { 2.4, 6.6, 1.5, 3.49 }
                                 << QRect(QPoint(2, 2), QPoint(7, 3));
        QTest::newRow("clipped") << QList<double> { 5, 30, -4, 3 } << QRect(QPoint(5, 0), QPoint(9, 3));
        QTest::newRow("outside") << QList<double> { 12, 15, 12, 15 } << QRect();
    }

    void roiFromDrags()
    {
        QFETCH(QList<double>, drag);
        QFETCH(QRect, stored);
        XY2DGraphProbe g;
        g.resize(400, 300);
        g.setUpView(10, 10);
        g.setData(0, QList<double>(10, 1.0), 1, true);
        g.enalbeRoiSelect(QRect(QPoint(0, 0), QPoint(9, 9)));
        g.m_cutAction->setChecked(true);
        QSignalSpy begin(&g, &XY2DGraphWidget::onSelectRoiBegin);
        QSignalSpy changed(&g, &XY2DGraphWidget::onSelectRoiChanged);
        // Enabling ROI selection unchecks the cut, closes its graphs, emits onSelectRoiBegin once
        // and sets mode 1.
        g.SetRoiEnabled(true);
        QVERIFY(g.IsRoiEnabled());
        QVERIFY(!g.m_cutAction->isChecked()); // the two exclude each other
        QVERIFY(!g.cutGraph(false));
        QCOMPARE(begin.size(), 1);
        QCOMPARE(g.m_mode, 1);
        QVERIFY(g.GetViewSelectedROI());

        g.onSetRectangle(drag[0], drag[1], drag[2], drag[3]);
        QCOMPARE(g.GetViewSelectedROI()->getRoiList(), QList<QRect>({ stored }));
        QCOMPARE(changed.size(), 1);

        QSignalSpy end(&g, &XY2DGraphWidget::onSelectRoiEnd);
        // Disabling emits onSelectRoiEnd and hides the dialog, but the stored list survives.
        g.SetRoiEnabled(false);
        QCOMPARE(end.size(), 1);
        QVERIFY(g.m_roiDialog->isHidden());
        QCOMPARE(g.GetViewSelectedROI()->getRoiList().size(), 1); // kept while hidden
    }

    void roisAreDrawn()
    {
        XY2DGraphProbe g;
        g.resize(400, 300);
        g.m_showGrid = false;
        // m_backGroundColor is static, so this black background is shared by every graph widget in
        // the process.
        XYGraphWidget::m_backGroundColor = Qt::black;
        g.setUpView(10, 10);
        g.setData(0, { 0 }, 1, true);
        g.enalbeRoiSelect(QRect(QPoint(0, 0), QPoint(9, 9)));
        g.SetRoiEnabled(true);
        g.GetViewSelectedROI()->addRoi(QRect(QPoint(2, 2), QPoint(6, 6)));
        g.GetViewSelectedROI()->addRoi(QRect(QPoint(1, 7), QPoint(8, 8)));
        const QImage img = exportedImage(g);
        // The first rectangle is not selected: a solid white frame.
        const QPoint a = g.calcWidgetPoint(QPoint(2, 2));
        const QPoint b = g.calcWidgetPoint(QPoint(6, 6));
        for (int x = a.x() + 1; x < b.x(); ++x)
            QCOMPARE(img.pixelColor(x, a.y()), QColor(Qt::white));
        // The selected one is dashed: gaps along its edge.
        const QPoint c = g.calcWidgetPoint(QPoint(1, 8));
        const QPoint d = g.calcWidgetPoint(QPoint(8, 8));
        int dark = 0;
        for (int x = c.x() + 1; x < d.x(); ++x)
            dark += img.pixelColor(x, c.y()) == QColor(Qt::black);
        QVERIFY(dark > 5);
    }

    void colourBarMenuWhileCutIsOpen()
    {
        XY2DGraphProbe g;
        g.resize(400, 300);
        fillOnes(g);
        g.m_cutAction->setChecked(true);
        showAndPaint(g);
        // A right-click on the colour bar still opens its 15-item menu while the cut is active;
        // the menu is hidden afterwards.
        QTest::mousePress(&g, Qt::RightButton, {}, g.m_colorBar->geometry().center());
        QVERIFY(g.m_colorBarMenu);
        QCOMPARE(g.m_colorBarMenu->actions().size(), 15);
        g.m_colorBarMenu->hide();
    }
};

VZ_TEST_MAIN(TestXY2DGraphCut)
#include "tst_xy2dgraphcut.moc"
