/*
 * Tests a widget that can draw through an offscreen pixmap. Canvas subclasses it, counts each call
 * to the paint hook and draws a white background with a red 10 by 10 square at the top-left, so
 * pixel reads of a grabbed image show where and how often drawing happened. The slots cover the
 * unbuffered path, the buffered path that draws once and then copies, the dirty flag set by
 * refreshPixmap, quarter-turn rotation, and sizes with no area. Tests read and set the widget's
 * protected state directly through Canvas's using-declarations.
 */
#include "doublebufferedwidget.h"
#include "testmain.h"

#include <QPainter>
#include <QSignalSpy>

namespace {

// Records every paint call and draws a red square at the target's top-left.
class Canvas : public DoubleBufferedWidget
{
public:
    // The size is set before the widget is shown, which leaves a buffered widget's pixmap stale,
    // so its first show draws exactly once; bufferedCopiesWhileCurrent relies on this.
    Canvas() : DoubleBufferedWidget(nullptr) { resize(300, 200); }

    using DoubleBufferedWidget::m_dirty;
    using DoubleBufferedWidget::m_doubleBuffered;
    using DoubleBufferedWidget::m_pixmap;
    using DoubleBufferedWidget::m_rotation;

    // Number of paint calls; tests compare it before and after repaints to tell a real redraw from
    // a copy of the stored pixmap.
    int calls = 0;
    // True when the hook got a target rectangle; the tests expect one only for a quarter-turn
    // rotation on a buffered widget.
    bool lastHadRect = false;
    // The rectangle painted into: the one passed in, or the widget's own rect when none was given,
    // so rotated draws show the swapped 200 by 300 size.
    QRect lastRect;
    // Shared log that resizeRedrawsAtNewSize also fills from the painting and painted signals, so
    // it records the order of the three steps.
    QStringList events;

protected:
    void paint(QPainter &painter, QRect *rect) override
    {
        ++calls;
        lastHadRect = rect != nullptr;
        lastRect = rect ? *rect : QWidget::rect();
        events << "paint";
        painter.fillRect(lastRect, Qt::white);
        // Always at (0,0) in the painter's coordinates, whatever the target, so after a 90 degree
        // turn the square lands at the top-right of the shown image.
        painter.fillRect(QRect(0, 0, 10, 10), Qt::red);
    }
};

// Shows the widget and waits until it is exposed, so the first paint has happened; a QVERIFY
// failure here returns only from this helper, not from the calling test.
void showAndSettle(QWidget &w)
{
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Delivers events still queued after exposure, so later call counts start from a settled
    // state.
    QCoreApplication::processEvents();
}

} // namespace

class TestDoubleBufferedWidget : public QObject
{
    Q_OBJECT
private slots:
    void startsClean()
    {
        Canvas c;
        QVERIFY(!c.m_doubleBuffered);
        QVERIFY(!c.m_dirty);
        QVERIFY(c.m_pixmap.isNull());
        QCOMPARE(c.m_rotation, 0.0);
    }

    void unbufferedPaintsEveryTimeWithoutSignals()
    {
        Canvas c;
        showAndSettle(c);
        // Spies are made after the first show; the unbuffered path is expected never to emit
        // either signal.
        QSignalSpy before(&c, &DoubleBufferedWidget::painting);
        QSignalSpy after(&c, &DoubleBufferedWidget::painted);
        const int start = c.calls;
        // Each repaint calls paint directly, giving start + 2 calls and no rectangle.
        c.repaint();
        c.repaint();
        QCOMPARE(c.calls, start + 2);
        QVERIFY(!c.lastHadRect);
        QCOMPARE(before.count(), 0);
        QCOMPARE(after.count(), 0);
    }

    void bufferedCopiesWhileCurrent()
    {
        Canvas c;
        c.m_doubleBuffered = true;
        // Spies are attached before showing so the initial buffered draw is counted in them.
        QSignalSpy before(&c, &DoubleBufferedWidget::painting);
        QSignalSpy after(&c, &DoubleBufferedWidget::painted);
        showAndSettle(c);
        // The resize before showing made it stale: drawn once.
        QCOMPARE(c.calls, 1);
        QCOMPARE(before.count(), 1);
        QCOMPARE(after.count(), 1);
        // These repaints must copy the stored pixmap: the call count stays at 1 while the grabbed
        // image still shows the square.
        c.repaint();
        c.repaint();
        QCOMPARE(c.calls, 1);
        const QImage shown = c.grab().toImage();
        QCOMPARE(shown.pixelColor(5, 5), QColor(Qt::red));
        QCOMPARE(shown.pixelColor(50, 50), QColor(Qt::white));
    }

    void refreshesCollapseIntoOneRedraw()
    {
        Canvas c;
        c.m_doubleBuffered = true;
        showAndSettle(c);
        const int start = c.calls;
        // Several refreshes only mark the pixmap dirty; the next repaint redraws once and clears
        // the flag.
        c.refreshPixmap();
        c.refreshPixmap();
        c.refreshPixmap();
        QVERIFY(c.m_dirty);
        QCOMPARE(c.calls, start); // a refresh never draws by itself
        c.repaint();
        QCOMPARE(c.calls, start + 1);
        QVERIFY(!c.m_dirty);
    }

    void resizeRedrawsAtNewSize()
    {
        Canvas c;
        c.m_doubleBuffered = true;
        showAndSettle(c);
        // The lambdas append to the same events list that paint writes to, so the list shows how
        // signals and drawing interleave.
        connect(&c, &DoubleBufferedWidget::painting, this, [&] { c.events << "painting"; });
        connect(&c, &DoubleBufferedWidget::painted, this, [&] { c.events << "painted"; });
        c.events.clear();
        // The new size makes the pixmap stale; the repaint below must rebuild it at 320 by 180,
        // emitting painting before the paint and painted after it.
        c.resize(320, 180);
        QCoreApplication::processEvents();
        c.repaint();
        QCOMPARE(c.m_pixmap.size(), QSize(320, 180));
        QCOMPARE(c.events, QStringList({ "painting", "paint", "painted" }));
        // Nothing changed since the last draw, so this repaint copies and adds no events.
        c.repaint();
        QCOMPARE(c.events.size(), 3);
    }

    void rotation_data()
    {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<bool>("rotated");
        QTest::addColumn<QPoint>("redAt");
        // A quarter turn paints into a 200 by 300 rectangle and rotates the result: the square
        // drawn at (0,0) shows at the top-right (295, 5) for +90 and at the bottom-left (5, 195)
        // for -90.
        QTest::newRow("quarter turn") << 90.0 << true << QPoint(295, 5);
        QTest::newRow("back quarter turn") << -90.0 << true << QPoint(5, 195);
        // Angles other than plus or minus 90, even 89.9 or 180, get no rectangle and the square
        // stays at (5, 5).
        QTest::newRow("almost") << 89.9 << false << QPoint(5, 5);
        QTest::newRow("half turn") << 180.0 << false << QPoint(5, 5);
        QTest::newRow("diagonal") << 45.0 << false << QPoint(5, 5);
    }

    void rotation()
    {
        QFETCH(double, degrees);
        QFETCH(bool, rotated);
        QFETCH(QPoint, redAt);
        Canvas c;
        c.m_doubleBuffered = true;
        // Rotation is set before the first show so the single initial draw already uses it.
        c.m_rotation = degrees;
        showAndSettle(c);
        QCOMPARE(c.lastHadRect, rotated);
        if (rotated)
            QCOMPARE(c.lastRect, QRect(0, 0, 200, 300));
        const QImage shown = c.grab().toImage();
        QCOMPARE(shown.pixelColor(redAt), QColor(Qt::red));
        // In the rotated cases the top-left corner must show background, proving the square moved
        // rather than being drawn in both places.
        if (rotated)
            QCOMPARE(shown.pixelColor(5, 5), QColor(Qt::white));
    }

    // A buffered widget squeezed to no width or height (a collapsed splitter)
    // has nothing to draw into; a redraw asked for then must not paint.
    void bufferedWidgetWithoutAreaDrawsNothing_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("rotation");
        QTest::newRow("no width") << QSize(0, 200) << 0.0;
        QTest::newRow("no height") << QSize(300, 0) << 0.0;
        QTest::newRow("no area, rotated") << QSize(0, 0) << 90.0;
    }
    void bufferedWidgetWithoutAreaDrawsNothing()
    {
        QFETCH(QSize, size);
        QFETCH(double, rotation);
        Canvas c;
        c.m_doubleBuffered = true;
        c.m_rotation = rotation;
        // The widget is never shown; refreshPixmap followed by refreshPixmapIfRequired drives the
        // redraw without any paint event.
        c.resize(size);
        QSignalSpy painting(&c, &DoubleBufferedWidget::painting);
        c.refreshPixmap();
        c.refreshPixmapIfRequired();
        QCOMPARE(c.calls, 0);
        QCOMPARE(painting.count(), 0);
        // No pixmap may be made for an empty size, even with a rotation that would swap width and
        // height.
        QVERIFY(c.m_pixmap.isNull());
        // Once it has an area again the picture is drawn.
        c.resize(300, 200);
        // With the size restored, the same two calls draw once into a 300 by 200 pixmap.
        c.refreshPixmap();
        c.refreshPixmapIfRequired();
        QCOMPARE(c.calls, 1);
        QCOMPARE(c.m_pixmap.size(), QSize(300, 200));
    }

    void rotationIgnoredWhenUnbuffered()
    {
        Canvas c;
        // Rotation set on an unbuffered widget has no effect: paint still gets no rectangle and
        // the square stays top-left.
        c.m_rotation = 90;
        showAndSettle(c);
        c.repaint();
        QVERIFY(!c.lastHadRect);
        QCOMPARE(c.grab().toImage().pixelColor(5, 5), QColor(Qt::red));
    }
};

VZ_TEST_MAIN(TestDoubleBufferedWidget)
#include "tst_doublebufferedwidget.moc"
