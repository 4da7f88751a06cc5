/*
 * Renders XYGraphProbe widgets to images and checks pixels against positions derived from the plot
 * rectangle: plot fill, frame, grid lines, tick and axis-name labels, notes and overlays. Helpers
 * rebuild where each label should sit from the plot rectangle and font metrics. reference() draws
 * the expected text alone on the light grey face, so sameRegion can compare a label area pixel by
 * pixel. init and cleanup swap the shared static background colour around every test, so the plot
 * fill can be told apart from the black frame. Further tests feed degenerate ranges, a tiny
 * widget, a quarter-turned face and a double-buffered overlay, and check that painting survives
 * and label rectangles land where expected.
 */
#include "graphimage.h"
#include "testmain.h"
#include "xygraphprobe.h"

#include <QPixmap>

#include <cmath>
#include <limits>

namespace {

// Colour the grid lines are expected to have.
const QColor gridGrey(64, 64, 64);
// Plot fill set by init, distinct from both the black frame and the light grey face.
const QColor plotFill(0, 0, 128);

struct Metrics
{
    // Average character width, used for X label box widths.
    int cw;
    // Line height, used for Y label box heights.
    int ch;
};

Metrics metricsOf(const QWidget &w)
{
    const QFontMetrics fm(w.font());
    return { fm.averageCharWidth(), fm.height() };
}

// Where a label of the given value sits along each axis, by the documented
// rules.
int xPixel(const QRect &P, double v, double minX, double maxX)
{
    // Scales the inclusive pixel width by the value's share of the range, then truncates. On a
    // 101-pixel plot starting at column 50 over 0..100, the value 50 gives 50 + 50.5, truncated to
    // 100.
    return static_cast<int>((P.right() - P.left() + 1) * (v - minX) / (maxX - minX) + P.left());
}

int yPixel(const QRect &P, double v, double minY, double maxY)
{
    // Counts up from the bottom row. With bottom row 250, 101 rows and a range of 0..100, the
    // value 50 gives 250 - 50.5 = 199.5, truncated to 199.
    return static_cast<int>(P.bottom() - (v - minY) * (P.bottom() - P.top() + 1) / (maxY - minY));
}

QRect xLabelRect(const QRect &P, int x, const QString &text, int cw)
{
    // The box is (length + 2) average characters wide, centred on x, and covers rows bottom+5 to
    // bottom+19. With a width of 7, "1200" is 42 wide and spans x-21 to x+20.
    const int w = (text.length() + 2) * cw;
    return QRect(QPoint(x - w / 2, P.bottom() + 5), QPoint(x - w / 2 + w - 1, P.bottom() + 19));
}

QRect yLabelRect(const QRect &P, int left, int y, int ch)
{
    // Spans from left to six pixels short of the plot and is one line tall, centred on y.
    return QRect(QPoint(left, y - ch / 2), QPoint(P.left() - 6, y - ch / 2 + ch - 1));
}

// The same text drawn alone on the light grey face, as a reference for what a
// label must look like.
QImage reference(const QWidget &w, const QRect &rect, int flags, const QString &text)
{
    // Uses the widget's size so label rectangles address the same pixels in both images.
    QPixmap pixmap(w.size());
    pixmap.fill(QColor(Qt::lightGray));
    QPainter p(&pixmap);
    p.setFont(w.font());
    p.setPen(Qt::black);
    p.drawText(rect, flags, text);
    p.end();
    return pixmap.toImage();
}

bool sameRegion(const QImage &a, const QImage &b, const QRect &area)
{
    // Clipped to the image, so an area reaching past the widget is compared only where it lies
    // inside.
    const QRect rect = area & a.rect();
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (a.pixelColor(x, y) != b.pixelColor(x, y))
                return false;
    return true;
}

bool hasInk(const QImage &image, const QRect &area)
{
    const QRect rect = area & image.rect();
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::lightGray))
                return true;
    return false;
}

} // namespace

class TestXYGraphWidgetPaint : public QObject
{
    Q_OBJECT
private slots:
    // The colour is a static shared by every widget, so it is set before each test.
    void init() { XYGraphWidget::m_backGroundColor = plotFill; }
    // Restored after each test so later tests, and other widgets, start from black.
    void cleanup() { XYGraphWidget::m_backGroundColor = QColor(Qt::black); }

    void plotRectangleFromMargins_data()
    {
        // labelsY lists the tick texts the Y axis is expected to print, whose widest sets the left
        // margin; the maximum X text is passed along as well.
        QTest::addColumn<QString>("nameY");
        QTest::addColumn<QMargins>("margins");
        QTest::addColumn<double>("maxY");
        QTest::addColumn<int>("decimalY");
        QTest::addColumn<QStringList>("labelsY");
        QTest::addColumn<double>("maxX");
        const QStringList digits { "0", "1", "2", "3", "4", "5", "6", "7" };
        QTest::newRow("plain") << QString("Y") << QMargins() << 7.0 << 0 << digits << 1200.0;
        QTest::newRow("no Y name") << QString() << QMargins() << 7.0 << 0 << digits << 1200.0;
        QTest::newRow("colour bar room")
            << QString("Y") << QMargins(0, 0, 56, 0) << 7.0 << 0 << digits << 1200.0;
        QTest::newRow("all margins") << QString("Y") << QMargins(7, 9, 11, 13) << 1e6 << 0
                                     << QStringList { "0", "200000", "400000", "600000", "800000", "1e+06" }
                                     << 5.0;
        // Inner ticks wider than both ends widen the left margin.
        QTest::newRow("decimal ticks") << QString("Y") << QMargins() << 1.0 << 1
                                       << QStringList { "0", "0.2", "0.4", "0.6", "0.8", "1" } << 10.0;
    }

    void plotRectangleFromMargins()
    {
        QFETCH(QString, nameY);
        QFETCH(QMargins, margins);
        QFETCH(double, maxY);
        QFETCH(int, decimalY);
        QFETCH(QStringList, labelsY);
        QFETCH(double, maxX);
        XYGraphProbe g;
        g.resize(400, 300);
        g.initManualX(0, maxX);
        g.initManualY(0, maxY);
        g.setNameY(nameY);
        g.setDecimalY(decimalY);
        g.m_margins = margins;
        g.shown();

        // The widget area inside the margins; getMargin must report the distances from it to the
        // plot.
        const QRect A = g.rect().marginsRemoved(margins);
        const QRect P = expectedPlotRect(g, labelsY, QString::number(maxX), !nameY.isEmpty(), margins);
        QCOMPARE(g.m_graphRect, P);
        // The rectangle the probe recorded while painting must equal the stored plot rectangle.
        QCOMPARE(g.onPaintRect, g.m_graphRect);

        QSize tl, br;
        g.getMargin(tl, br);
        QCOMPARE(tl.height(), P.top() - A.top());
        QCOMPARE(br, QSize(A.right() - P.right(), A.bottom() - P.bottom()));
    }

    void backgroundAndGrid()
    {
        XYGraphProbe g;
        g.resize(400, 300);
        g.init("X", "Y", 1200, 7, false, false);
        const QImage image = g.shown();
        const QRect P = g.m_graphRect;

        // Rows and columns half-way between grid lines show the plot fill.
        const int freeRow = yPixel(P, 0.25, 0, 7);
        const int freeColumn = xPixel(P, 150, 0, 1200);
        QCOMPARE(image.pixelColor(freeColumn, freeRow), plotFill);
        QCOMPARE(image.pixelColor(2, 2), QColor(Qt::lightGray));

        // Vertical lines at every inner tick (200 to 1000) and half a step
        // right of each, plus half a step left of the first: 100 to 1100.
        const double h = 0.5 * 200 * (P.right() - P.left() + 1) / 1200.0;
        // h is half a 200-unit step in pixels; the first entry is the 100 line, half a step left
        // of 200.
        QList<int> columns { static_cast<int>(xPixel(P, 200, 0, 1200) - h) };
        for (int v = 200; v <= 1000; v += 200) {
            columns << xPixel(P, v, 0, 1200);
            columns << static_cast<int>(xPixel(P, v, 0, 1200) + h);
        }
        for (int x : columns)
            QVERIFY2(image.pixelColor(x, freeRow) == gridGrey, qPrintable(QString::number(x)));
        // Horizontal lines at 0.5 to 6.5.
        const int ph = P.bottom() - P.top() + 1;
        for (int i = 1; i <= 6; ++i) {
            const int y = yPixel(P, i, 0, 7);
            QCOMPARE(image.pixelColor(freeColumn, y), gridGrey);
            // Each whole value has a line, and so does the half step above it.
            QCOMPARE(image.pixelColor(freeColumn, static_cast<int>(y - 0.5 * ph / 7.0)), gridGrey);
        }
        QCOMPARE(image.pixelColor(freeColumn, static_cast<int>(yPixel(P, 1, 0, 7) + 0.5 * ph / 7.0)),
                 gridGrey);

        // Nothing of the grid on the frame, which keeps the pen's black.
        QCOMPARE(image.pixelColor(P.left(), freeRow), QColor(Qt::black));
        QCOMPARE(image.pixelColor(P.left() + 1, freeRow), plotFill);
        QCOMPARE(image.pixelColor(P.right(), freeRow), plotFill);
        QCOMPARE(image.pixelColor(freeColumn, P.top() + 1), plotFill);
        QCOMPARE(image.pixelColor(freeColumn, P.bottom()), plotFill);

        // onShowGrid switches the grid off here, so the former 600 line shows plain fill.
        g.onShowGrid();
        const QImage plain = g.shown();
        QCOMPARE(plain.pixelColor(xPixel(P, 600, 0, 1200), freeRow), plotFill);
    }

    void gridUnderOrOverData()
    {
        XYGraphProbe g;
        g.resize(400, 300);
        g.init("X", "Y", 1200, 7, false, false);
        // The probe paints its data in this colour, so what covers the grid can be seen.
        g.dataFill = Qt::red;
        QImage image = g.shown();
        const QRect P = g.m_graphRect;
        const int x = xPixel(P, 600, 0, 1200), y = yPixel(P, 0.25, 0, 7);
        // By default the data covers the grid line at 600; after SetPaintGridLineOnGraph(true) the
        // line is drawn over it.
        QCOMPARE(image.pixelColor(x, y), QColor(Qt::red));
        // The data is clipped to the plot.
        QCOMPARE(image.pixelColor(P.left() - 1, y), QColor(Qt::lightGray));
        g.SetPaintGridLineOnGraph(true);
        image = g.shown();
        QCOMPARE(image.pixelColor(x, y), gridGrey);
    }

    void labelTexts()
    {
        XYGraphProbe g;
        g.resize(400, 300);
        g.init("Time", "Count", 1200, 7, false, false);
        const QImage image = g.shown();
        const QRect P = g.m_graphRect;
        const Metrics m = metricsOf(g);

        // Each X label must match its text drawn alone. The boxes of the two ends are the ones the
        // range editors open on.
        for (int v = 0; v <= 1200; v += 200) {
            const QString text = QString::number(v);
            const QRect r = xLabelRect(P, xPixel(P, v, 0, 1200), text, m.cw);
            QVERIFY2(sameRegion(image, reference(g, r, Qt::AlignTop | Qt::AlignHCenter, text), r),
                     qPrintable(text));
            if (v == 0)
                QCOMPARE(g.m_minXLabelRect, r);
            if (v == 1200)
                QCOMPARE(g.m_maxXLabelRect, r);
        }
        for (int v = 0; v <= 7; ++v) {
            const QString text = QString::number(v);
            const QRect r = yLabelRect(P, 0, yPixel(P, v, 0, 7), m.ch);
            QVERIFY2(sameRegion(image, reference(g, r, Qt::AlignRight | Qt::AlignVCenter, text), r),
                     qPrintable(text));
            if (v == 0)
                QCOMPARE(g.m_minYLabelRect, r);
            if (v == 7)
                QCOMPARE(g.m_maxYLabelRect, r);
        }
        // The X name fills the strip from just below the tick labels to the bottom edge.
        const QRect nameX(QPoint(P.left(), P.bottom() + 20), QPoint(P.right(), g.height() - 1));
        QVERIFY(
            sameRegion(image,
                       reference(g, QRect(QPoint(P.left(), P.bottom()), QPoint(P.right(), g.height() - 2)),
                                 Qt::AlignBottom | Qt::AlignHCenter, "Time"),
                       nameX));
        // The Y name sits at the top-left, starting 10 pixels left of the plot.
        const QRect nameY(QPoint(P.left() - 10, 2), QPoint(P.right(), m.ch));
        QVERIFY(sameRegion(
            image,
            reference(g, QRect(P.left() - 10, 2, P.right(), P.top()), Qt::AlignTop | Qt::AlignLeft, "Count"),
            nameY));
    }

    // Digits are wider than the font's average character: the widest label
    // (five digits and a sign) must still lie wholly inside the widget.
    void widestYLabelLiesInsideTheWidget()
    {
        XYGraphProbe g;
        g.resize(400, 300);
        g.initManualX(0, 100);
        g.initManualY(-30000, 30000);
        const QImage image = g.shown();
        const QRect r = g.m_minYLabelRect;
        const QString text = "-30000";

        // The label drawn alone into its rectangle, on a canvas that reaches
        // far left of the widget, shows where all its ink falls.
        const int pad = 200;
        QImage wide(image.width() + pad, image.height(), QImage::Format_RGB32);
        wide.fill(QColor(Qt::lightGray));
        QPainter p(&wide);
        p.setFont(g.font());
        p.setPen(Qt::black);
        p.drawText(QRect(QPoint(0, r.top()), QPoint(r.right() + pad, r.bottom())),
                   Qt::AlignRight | Qt::AlignVCenter, text);
        p.end();
        int inkLeft = wide.width();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = 0; x < wide.width(); ++x)
                if (wide.pixelColor(x, y) != QColor(Qt::lightGray))
                    inkLeft = std::min(inkLeft, x);
        // The leftmost ink, shifted back by the padding, must not lie left of the widget's first
        // column.
        QVERIFY2(inkLeft - pad >= 0, qPrintable(QString::number(inkLeft - pad)));
        // The copy is offset by the padding so the canvas lines up with the widget's own
        // coordinates.
        QVERIFY(sameRegion(image, wide.copy(pad, 0, image.width(), image.height()), r));
    }

    void crowdedLabelGivesWayToRangeEnd()
    {
        XYGraphProbe g;
        g.resize(400, 300);
        g.initManualX(0, 1023);
        g.initManualY(0, 7);
        const QImage image = g.shown();
        const QRect P = g.m_graphRect;
        const Metrics m = metricsOf(g);
        const QRect end = xLabelRect(P, xPixel(P, 1023, 0, 1023), "1023", m.cw);
        const QRect inner = xLabelRect(P, xPixel(P, 1000, 0, 1023), "1000", m.cw);
        // The 1000 box overlaps the 1023 box, so only the range end is drawn there, while 800
        // further left still appears.
        QVERIFY(end.intersects(inner));
        QVERIFY(sameRegion(image, reference(g, end, Qt::AlignTop | Qt::AlignHCenter, "1023"), end));
        // The part of the dropped label's box left of the end's box is empty.
        QVERIFY(
            !hasInk(image, QRect(QPoint(inner.left(), inner.top()), QPoint(end.left() - 1, inner.bottom()))));
        const QRect r800 = xLabelRect(P, xPixel(P, 800, 0, 1023), "800", m.cw);
        QVERIFY(sameRegion(image, reference(g, r800, Qt::AlignTop | Qt::AlignHCenter, "800"), r800));
    }

    void rangeWithoutTicksShowsItsEnds()
    {
        // No whole number lies between 0.05 and 0.95: only the two ends are
        // labelled, at the plot's edges, and nothing lands outside the plot.
        XYGraphProbe g;
        g.resize(400, 300);
        g.initManualX(0.05, 0.95);
        g.initManualY(0, 7);
        const QImage image = g.shown();
        const QRect P = g.m_graphRect;
        const Metrics m = metricsOf(g);
        const QRect low = xLabelRect(P, P.left(), "0.05", m.cw);
        // xPixel of the maximum is left + width, which is one past the right column.
        const QRect high = xLabelRect(P, P.right() + 1, "0.95", m.cw);
        QCOMPARE(g.m_minXLabelRect, low);
        QCOMPARE(g.m_maxXLabelRect, high);
        QVERIFY(sameRegion(image, reference(g, low, Qt::AlignTop | Qt::AlignHCenter, "0.05"), low));
        QVERIFY(sameRegion(image, reference(g, high, Qt::AlignTop | Qt::AlignHCenter, "0.95"), high));
        const QRect between(QPoint(low.right() + 1, low.top()), QPoint(high.left() - 1, low.bottom()));
        QVERIFY(!hasInk(image, between));
        // No vertical grid line without inner ticks.
        const int row = yPixel(P, 0.25, 0, 7);
        // Every column inside the plot, on a row clear of horizontal lines, must lack the grid
        // colour.
        for (int x = P.left() + 1; x <= P.right(); ++x)
            QVERIFY(image.pixelColor(x, row) != gridGrey);
    }

    void equalYEndsShowOnlyTheMaximum()
    {
        XYGraphProbe g;
        g.resize(400, 300);
        g.initManualX(0, 10);
        g.initManualY(2.5, 2.5); // no tick inside: the two ends only
        const QImage image = g.shown();
        const QRect P = g.m_graphRect;
        const Metrics m = metricsOf(g);
        // Both ends fall on the bottom row, so their rectangles coincide and only "2.5" is drawn.
        const QRect r = yLabelRect(P, 0, P.bottom(), m.ch);
        QCOMPARE(g.m_minYLabelRect, r);
        QCOMPARE(g.m_maxYLabelRect, r);
        QVERIFY(sameRegion(image, reference(g, r, Qt::AlignRight | Qt::AlignVCenter, "2.5"), r));
    }

    void logAxisLinesOnlyInnerDecades()
    {
        XYGraphProbe g;
        g.resize(400, 300);
        g.initManualX(0, 1200);
        g.setLogScaleY(true);
        g.initManualY(0, 1000);
        const QImage image = g.shown();
        const QRect P = g.m_graphRect;
        const Metrics m = metricsOf(g);
        const int ph = P.bottom() - P.top() + 1;
        const int x = xPixel(P, 150, 0, 1200);
        // Three decades from 1 to 1000 split the height in thirds: 10 sits one third up and 100
        // two thirds up.
        const int y10 = static_cast<int>(P.bottom() - ph * 1.0 / 3);
        const int y100 = static_cast<int>(P.bottom() - ph * 2.0 / 3);
        QCOMPARE(image.pixelColor(x, y10), gridGrey);
        QCOMPARE(image.pixelColor(x, y100), gridGrey);
        // No line between the decades and none on the bottom row.
        QCOMPARE(image.pixelColor(x, (y10 + y100) / 2), plotFill);
        QCOMPARE(image.pixelColor(x, P.bottom()), plotFill);
        // 0 and 1 share the bottom: the minimum's text wins.
        const QRect bottom = yLabelRect(P, 0, P.bottom(), m.ch);
        QVERIFY(sameRegion(image, reference(g, bottom, Qt::AlignRight | Qt::AlignVCenter, "0"), bottom));
        const QRect r10 = yLabelRect(P, 0, y10, m.ch);
        QVERIFY(sameRegion(image, reference(g, r10, Qt::AlignRight | Qt::AlignVCenter, "10"), r10));
    }

    void notesStayAbovePlot()
    {
        XYGraphProbe g;
        g.resize(400, 300);
        g.initManualX(0, 1200);
        g.initManualY(0, 7);
        // The text is long enough to run past the space above the plot when repeated eight times.
        g.setNotes(QString("Inside: 12345 / Total-X: 67890 ").repeated(8));
        const QImage image = g.shown();
        const QRect P = g.m_graphRect;
        QVERIFY(hasInk(image, QRect(QPoint(P.right() - 40, 0), QPoint(P.right(), P.top() - 1))));
        // Left of the plot, above the topmost Y label, nothing spilled.
        const int ch = metricsOf(g).ch;
        // Above the top Y label's upper edge, left of the plot, no ink may appear.
        QVERIFY(!hasInk(image, QRect(QPoint(0, 0), QPoint(P.left() - 1, P.top() - ch / 2 - 1))));
    }

    void degenerateRangesStillPaint_data()
    {
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::addColumn<double>("minX");
        QTest::addColumn<double>("maxX");
        QTest::addColumn<double>("minY");
        QTest::addColumn<double>("maxY");
        QTest::addColumn<bool>("logY");
        QTest::addColumn<bool>("filled"); // no grid line crosses the centre
        // Every row must give a non-empty plot rectangle; the filled column picks the rows whose
        // centre pixel must show plain fill.
        QTest::newRow("before init") << 0.0 << 0.0 << 0.0 << 0.0 << false << true;
        QTest::newRow("infinite X") << 0.0 << inf << 0.0 << 1.0 << false << true;
        QTest::newRow("NaN Y") << 0.0 << 1.0 << nan << nan << false << true;
        QTest::newRow("log, infinite maximum") << 0.0 << 1.0 << 1.0 << inf << true << false;
        QTest::newRow("log, NaN minimum") << 0.0 << 1.0 << nan << 100.0 << true << true;
        QTest::newRow("log, flat below one") << 0.0 << 1.0 << 0.0 << 0.5 << true << true;
        QTest::newRow("log, tiny to huge") << 0.0 << 1.0 << 1e-300 << 1e300 << true << false;
    }

    void degenerateRangesStillPaint()
    {
        QFETCH(double, minX);
        QFETCH(double, maxX);
        QFETCH(double, minY);
        QFETCH(double, maxY);
        QFETCH(bool, logY);
        QFETCH(bool, filled);
        XYGraphProbe g;
        g.resize(300, 200);
        g.setLogScaleY(logY);
        g.setMinMaxX(minX, maxX);
        g.setMinMaxY(minY, maxY);
        const QImage image = g.shown();
        QVERIFY(!g.m_graphRect.isEmpty());
        if (filled)
            QCOMPARE(image.pixelColor(g.m_graphRect.center()), plotFill);
    }

    void tinyWidgetStillPaints()
    {
        // Margins larger than the face leave an inverted plot rectangle;
        // painting and a click on it must survive.
        XYGraphProbe g;
        // Too small for the margins, so the plot rectangle comes out inverted.
        g.resize(12, 10);
        g.init("X", "Y", 1200, 7, false, false);
        g.shown();
        QVERIFY(g.m_graphRect.width() <= 0);
        g.m_actZoomIn->trigger();
        // A zoom click on the inverted plot, followed by a repaint, must not crash.
        QTest::mouseClick(&g, Qt::LeftButton, {}, QPoint(5, 5));
        g.shown();
    }

    void rotatedLabelRectsInWidgetPixels()
    {
        // The same graph drawn upright on a 300 x 200 face tells where the
        // labels lie before the quarter turn.
        XYGraphProbe upright;
        upright.resize(300, 200);
        upright.initManualX(0, 100);
        upright.initManualY(0, 10);
        upright.shown();

        XYGraphProbe turned;
        turned.m_doubleBuffered = true;
        turned.m_rotation = 90;
        turned.resize(200, 300);
        turned.initManualX(0, 100);
        turned.initManualY(0, 10);
        turned.show();
        QVERIFY(QTest::qWaitForWindowExposed(&turned));
        turned.repaint();

        auto turn = [](const QRect &r) {
            // On a face 200 high, upright pixel (x, y) becomes (200 - y, x). A rectangle with left
            // 10, right 40, top 180 and bottom 194 becomes left 6, right 20, top 10 and bottom 40.
            return QRect(QPoint(200 - r.bottom(), r.left()), QPoint(200 - r.top(), r.right()));
        };
        // The plot rectangle is kept in upright coordinates, so it equals the upright graph's.
        QCOMPARE(turned.m_graphRect, upright.m_graphRect);
        QCOMPARE(turned.m_minXLabelRect, turn(upright.m_minXLabelRect));
        QCOMPARE(turned.m_maxYLabelRect, turn(upright.m_maxYLabelRect));
        // The minimum X label sits low-left when upright: near the top-left once turned.
        QVERIFY(turned.m_minXLabelRect.top() < 100 && turned.m_minXLabelRect.left() < 100);
    }

    void selectedRangeOverlayIsNotInThePicture()
    {
        XYGraphProbe g;
        g.m_doubleBuffered = true;
        g.resize(400, 300);
        g.initManualX(0, 1000);
        g.initManualY(0, 7);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        g.SetXRange(250, 750);
        const QImage image = g.shown();
        const QRect P = g.m_graphRect;
        // The widget column of X = 250, rounded to a whole pixel.
        const int x = qRound(g.calcWidgetPointF(QPointF(250, 0)).x());
        int white = 0;
        // The double-buffer image, which holds the picture without the selection overlay.
        const QImage buffer = g.m_pixmap.toImage();
        // Looks at three columns around the range start: white is counted in the widget image and
        // forbidden in the buffer.
        for (int y = P.top(); y <= P.bottom(); ++y) {
            for (int c = x - 1; c <= x + 1; ++c) {
                white += image.pixelColor(c, y) == QColor(Qt::white);
                QVERIFY(buffer.pixelColor(c, y) != QColor(Qt::white));
            }
        }
        // More than a quarter of the plot's height must show white, so the overlay is drawn on the
        // widget.
        QVERIFY2(white > P.height() / 4, qPrintable(QString::number(white)));
    }
};

VZ_TEST_MAIN(TestXYGraphWidgetPaint)
#include "tst_xygraphwidgetpaint.moc"
