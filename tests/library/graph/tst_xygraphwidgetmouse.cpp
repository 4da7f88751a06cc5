/*
 * Drives an XYGraphWidget through its probe subclass with synthetic mouse, key and action events,
 * then checks the view limits, modes, cursors, editors, menus and signals that result. Each test
 * builds a fresh Fixture, whose plot is resized to exactly 101 pixels so every pixel offset maps
 * to a known fraction of the 0..100 range. A mode action is usually triggered first, then clicks
 * or drags are sent relative to the plot rectangle. Expected limits are worked out from those
 * offsets and compared with near(). Objects the widget releases through deleteLater are only
 * checked as gone after flushDeletes has run the deferred deletions.
 */
#include "nextmodal.h"
#include "testmain.h"
#include "xygraphprobe.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include "xrangeinputdialog.h"

#include <cmath>
#include <functional>

namespace {

// A shown graph of 0..100 on both axes whose plot is exactly 101 pixels
// wide, so that one pixel is 100/101 of a unit.
struct Fixture
{
    // The widget under test, used through the probe so its private members can be read and set
    // directly.
    XYGraphProbe g;
    // Copy of the plot rectangle, taken once layout has settled; every click position below is an
    // offset from it.
    QRect P;

    Fixture()
    {
        g.resize(400, 300);
        g.initManualX(0, 100);
        g.initManualY(0, 100);
        g.show();
        // The layout and plot rectangle only mean something once the window is really on screen,
        // so an unexposed window aborts the whole run.
        if (!QTest::qWaitForWindowExposed(&g))
            qFatal("graph not exposed");
        g.shown();
        // Changes the widget width by the gap between the current plot width and 101, relying on
        // the plot following the widget width one to one. For example, a 250-pixel plot gives a
        // width of 400 + 101 - 250 = 251. plotIsTheExpectedWidth checks the outcome.
        g.resize(400 + 101 - g.m_graphRect.width(), 300);
        // Lets the resize be delivered before shown() lays out again; without it P would still
        // hold the old rectangle.
        QCoreApplication::processEvents();
        g.shown();
        P = g.m_graphRect;
    }
    // Pixel count including both edge columns, 101 here: the divisor used to turn a pixel offset
    // into units.
    double W() const { return P.right() - P.left() + 1; }
    double H() const { return P.bottom() - P.top() + 1; }
};

// Tolerance is relative above magnitude 1 and absolute below it: with b = 100 the allowed gap is
// 1e-7, with b = 0.2 it is 1e-9.
bool near(double a, double b, double tol = 1e-9)
{
    return std::fabs(a - b) <= tol * std::max(1.0, std::fabs(b));
}

// Runs the DeferredDelete events that deleteLater queued, so that QPointer guards turn null inside
// the same test.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

class TestXYGraphWidgetMouse : public QObject
{
    Q_OBJECT
private slots:
    void plotIsTheExpectedWidth()
    {
        Fixture f;
        QCOMPARE(f.P.width(), 101);
    }

    // Each row gives a zoom direction, a click column and the expected X limits. The 5-unit step
    // is shared out by the click column over 101 pixels. Zooming in at column 50 raises the
    // minimum by 50*5/101 and lowers the maximum by (100-50)*5/101, both 250/101. Zooming out
    // moves the ends the other way.
    void zoomAtPixel_data()
    {
        QTest::addColumn<bool>("in");
        QTest::addColumn<int>("dx"); // click column, from the plot's left edge
        QTest::addColumn<double>("minX");
        QTest::addColumn<double>("maxX");
        QTest::newRow("in at the left edge") << true << 0 << 0.0 << 100 - 500.0 / 101;
        QTest::newRow("in at the centre") << true << 50 << 250.0 / 101 << 100 - 250.0 / 101;
        QTest::newRow("out at the left edge") << false << 0 << 0.0 << 100 + 500.0 / 101;
        QTest::newRow("out at the right edge") << false << 100 << -500.0 / 101 << 100.0 - 500.0 / 101 * 0;
    }

    void zoomAtPixel()
    {
        QFETCH(bool, in);
        QFETCH(int, dx);
        QFETCH(double, minX);
        QFETCH(double, maxX);
        Fixture f;
        (in ? f.g.m_actZoomIn : f.g.m_actZoomOut)->trigger();
        // The mode number and the cursor are checked before any click, so they come from the
        // action alone.
        QCOMPARE(f.g.m_mode, in ? 2 : 3);
        QCOMPARE(f.g.cursor().shape(), Qt::SizeAllCursor);
        const QPoint p(f.P.left() + dx, f.P.top() + 30);
        // Y takes the same 5-unit step. The click is 30 rows below the top, so its distance from
        // the bottom row sets the share: it is added to the minimum when zooming in and subtracted
        // when zooming out.
        const double dy = 0.05 * 100;
        const double minY = in ? (f.P.bottom() - p.y()) * dy / f.H() : -dy * (f.P.bottom() - p.y()) / f.H();
        // Cleared so that the check below proves the click itself marked the widget for
        // repainting.
        f.g.m_dirty = false;
        QTest::mouseClick(&f.g, Qt::LeftButton, {}, p);
        QVERIFY2(near(f.g.m_minX, minX), qPrintable(QString::number(f.g.m_minX)));
        QVERIFY2(near(f.g.m_maxX, maxX), qPrintable(QString::number(f.g.m_maxX)));
        QVERIFY(near(f.g.m_minY, minY));
        QVERIFY(f.g.m_dirty);

        double lo, hi;
        // After a zoom both getters return false and X auto-scaling is unchecked. Triggering the
        // seventh action makes both return true again.
        QVERIFY(!f.g.getMinMaxX(lo, hi));
        QVERIFY(!f.g.getMinMaxY(lo, hi));
        QVERIFY(!f.g.m_actAutoScaleX->isChecked());
        f.g.actions().at(6)->trigger(); // Reset
        QVERIFY(f.g.getMinMaxX(lo, hi) && f.g.getMinMaxY(lo, hi));
    }

    void zoomOutsideThePlotDoesNothing()
    {
        Fixture f;
        f.g.m_actZoomIn->trigger();
        // A click two pixels left of the plot must leave the limits and X auto-scaling untouched.
        QTest::mouseClick(&f.g, Qt::LeftButton, {}, QPoint(f.P.left() - 2, f.P.top() + 5));
        QCOMPARE(f.g.m_minX, 0.0);
        QCOMPARE(f.g.m_maxX, 100.0);
        QVERIFY(f.g.m_autoScaleX);
    }

    void zoomInSkipsAnAxisThatWouldCollapse()
    {
        Fixture f;
        // An X range of zero width: the zoom must leave it at 5..5 while the Y range still
        // shrinks.
        f.g.setMinMaxX(5, 5);
        f.g.m_actZoomIn->trigger();
        QTest::mouseClick(&f.g, Qt::LeftButton, {}, QPoint(f.P.left() + 30, f.P.top() + 30));
        QCOMPARE(f.g.m_minX, 5.0);
        QCOMPARE(f.g.m_maxX, 5.0);
        QVERIFY(f.g.m_maxY < 100.0); // the other axis still zooms
    }

    void fractionalPositionsRoundHalvesAwayFromZero()
    {
        Fixture f;
        f.g.m_actZoomIn->trigger();
        const QPointF at(f.P.left() + 49.5, f.P.top() + 30);
        // A sub-pixel position needs a hand-built QMouseEvent, because QTest clicks take whole
        // QPoints. A position of 49.5 must round to 50, so the minimum moves by 50*5/101.
        QMouseEvent press(QEvent::MouseButtonPress, at, f.g.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&f.g, &press);
        QVERIFY(near(f.g.m_minX, 50 * 5.0 / 101)); // taken at column 50, not 49
    }

    void pan()
    {
        Fixture f;
        f.g.m_actMove->trigger();
        QCOMPARE(f.g.m_mode, 4);
        QCOMPARE(f.g.cursor().shape(), Qt::OpenHandCursor);
        const QPoint start = f.P.center();
        QTest::mousePress(&f.g, Qt::LeftButton, {}, start);
        // The press alone switches the open hand to a closed one; only the move below changes the
        // limits.
        QCOMPARE(f.g.cursor().shape(), Qt::ClosedHandCursor);
        QTest::mouseMove(&f.g, start + QPoint(10, 5));
        // Dragging 10 pixels right shifts the view left by 10*100/101 units. Dragging 5 pixels
        // down raises both Y limits by 5*100/101, because rows grow downward while Y values grow
        // upward.
        const double sx = -10 * 100.0 / f.W();
        const double sy = 5 * 100.0 / f.H();
        QVERIFY(near(f.g.m_minX, sx) && near(f.g.m_maxX, 100 + sx));
        QVERIFY(near(f.g.m_minY, sy) && near(f.g.m_maxY, 100 + sy));
        QVERIFY(!f.g.m_autoScaleX && !f.g.m_autoScaleY);
        // A second step moves on from the last point, not from the press.
        QTest::mouseMove(&f.g, start + QPoint(20, 5));
        // 2*sx only holds if the second 10-pixel step is added to the shift already made by the
        // first.
        QVERIFY(near(f.g.m_minX, 2 * sx));
        QTest::mouseRelease(&f.g, Qt::LeftButton, {}, start + QPoint(20, 5));
        QCOMPARE(f.g.cursor().shape(), Qt::OpenHandCursor);
        // Releasing restores the open hand and clears the pressed flag, so a later move without a
        // press does not pan.
        QVERIFY(!f.g.m_pressed);
    }

    void rectangleZoom_data()
    {
        QTest::addColumn<bool>("backwards");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }

    void rectangleZoom()
    {
        QFETCH(bool, backwards);
        Fixture f;
        f.g.m_actRectangle->trigger();
        QCOMPARE(f.g.m_mode, 1);
        QCOMPARE(f.g.cursor().shape(), Qt::CrossCursor);
        const QPoint a(f.P.left() + 10, f.P.top() + 20), b(f.P.left() + 60, f.P.top() + 70);
        // The same two corners are dragged in either direction; the rubber band and the limits
        // must come out as the same normalised rectangle QRect(a, b).
        const QPoint from = backwards ? b : a, to = backwards ? a : b;
        QTest::mousePress(&f.g, Qt::LeftButton, {}, from);
        QTest::mouseMove(&f.g, to);
        QVERIFY(f.g.m_rubberBand.isVisible());
        QCOMPARE(f.g.m_rubberBand.geometry(), QRect(a, b));
        QTest::mouseRelease(&f.g, Qt::LeftButton, {}, to);
        QVERIFY(!f.g.m_rubberBand.isVisible());
        // Corner a is 10 columns and 20 rows in, giving a minimum X of 10*100/101 and a maximum Y
        // of 100 - 20*100/101. Corner b at column 60 leaves 40 columns to the right edge, giving a
        // maximum X of 100 - 40*100/101.
        QVERIFY(near(f.g.m_minX, 10 * 100.0 / f.W()));
        QVERIFY(near(f.g.m_maxX, 100 - (f.P.right() - b.x()) * 100.0 / f.W()));
        QVERIFY(near(f.g.m_minY, (f.P.bottom() - b.y()) * 100.0 / f.H()));
        QVERIFY(near(f.g.m_maxY, 100 - 20 * 100.0 / f.H()));
        QVERIFY(!f.g.m_autoScaleX && !f.g.m_autoScaleY);
    }

    void clickInRectangleModeOnlyRepaints()
    {
        Fixture f;
        f.g.m_actRectangle->trigger();
        f.g.m_dirty = false;
        // Pressing and releasing at one point encloses no area: the limits and auto-scaling stay,
        // but a repaint is still requested.
        QTest::mouseClick(&f.g, Qt::LeftButton, {}, f.P.center());
        QCOMPARE(f.g.m_minX, 0.0);
        QCOMPARE(f.g.m_maxX, 100.0);
        QVERIFY(f.g.m_autoScaleX);
        QVERIFY(f.g.m_dirty);
    }

    void modesExcludeEachOther()
    {
        Fixture f;
        f.g.m_actRectangle->trigger();
        // Checking a second mode action unchecks the first. Triggering the checked one again drops
        // back to mode 0 and the arrow cursor.
        f.g.m_actZoomIn->trigger();
        QVERIFY(!f.g.m_actRectangle->isChecked());
        QCOMPARE(f.g.m_mode, 2);
        f.g.m_actZoomIn->trigger(); // unchecks it again
        QCOMPARE(f.g.m_mode, 0);
        QCOMPARE(f.g.cursor().shape(), Qt::ArrowCursor);
    }

    void typedLimit_data()
    {
        // Each row gives which end label is clicked, whether X runs from 100 down to 0, the text
        // the editor opens with, the text typed and the limit expected afterwards. Rows cover
        // accepted values, a minimum not below the maximum, unreadable text, infinity, and a
        // reversed axis where the order test is flipped.
        QTest::addColumn<int>("label"); // 0 min X, 1 max X, 2 min Y, 3 max Y
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<QString>("shownText");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("expected");
        QTest::newRow("max X") << 1 << false << "100"
                               << "80" << 80.0;
        QTest::newRow("min X beyond max ignored") << 0 << false << "0"
                                                  << "150" << 0.0;
        QTest::newRow("min X equal to max ignored") << 0 << false << "0"
                                                    << "100" << 0.0;
        QTest::newRow("min Y") << 2 << false << "0"
                               << "-5" << -5.0;
        QTest::newRow("max Y unreadable is 0, below min") << 3 << false << "100"
                                                          << "abc" << 100.0;
        QTest::newRow("max X infinite ignored") << 1 << false << "100"
                                                << "inf" << 100.0;
        QTest::newRow("reversed min accepts above max") << 0 << true << "100"
                                                        << "50" << 50.0;
        QTest::newRow("reversed min refuses below max") << 0 << true << "100"
                                                        << "-5" << 100.0;
    }

    void typedLimit()
    {
        QFETCH(int, label);
        QFETCH(bool, reversed);
        QFETCH(QString, shownText);
        QFETCH(QString, typed);
        QFETCH(double, expected);
        Fixture f;
        if (reversed) {
            // Reverses the X axis; shown() lays out again so the label rectangles match it.
            f.g.initManualX(100, 0);
            f.g.shown();
        }
        // Parallel tables indexed by the label column: where to click, and which limit that label
        // edits.
        const QRect rects[]
            = { f.g.m_minXLabelRect, f.g.m_maxXLabelRect, f.g.m_minYLabelRect, f.g.m_maxYLabelRect };
        const double *ends[] = { &f.g.m_minX, &f.g.m_maxX, &f.g.m_minY, &f.g.m_maxY };
        const double before = *ends[label];
        QTest::mouseClick(&f.g, Qt::LeftButton, {}, rects[label].center());
        // Clicking a label opens an inline QLineEdit, held in m_rangeEdit, filled with that end's
        // text.
        QVERIFY(f.g.m_rangeEdit);
        QLineEdit *editor = f.g.m_rangeEdit;
        QCOMPARE(editor->text(), shownText);
        QVERIFY(editor->isVisible());
        // The editor is one and a half times the label's width but never narrower than 50 pixels:
        // a 20-pixel label gets 50, a 40-pixel one gets 60.
        QCOMPARE(editor->width(), std::max(50, static_cast<int>(1.5 * rects[label].width())));
        QVERIFY(f.g.rect().contains(editor->geometry()));
        editor->setText(typed);
        QTest::keyClick(editor, Qt::Key_Return);
        // Return commits the text and clears m_rangeEdit; a refused value leaves the limit as it
        // was.
        QCOMPARE(*ends[label], expected);
        QVERIFY(!f.g.m_rangeEdit);
        const bool changed = expected != before;
        const bool xAxis = label < 2;
        // An accepted change turns auto-scaling off on the edited axis only; a refused one leaves
        // it on.
        QCOMPARE(xAxis ? f.g.m_autoScaleX : f.g.m_autoScaleY, !changed);
        QVERIFY(xAxis ? f.g.m_autoScaleY : f.g.m_autoScaleX); // the other axis keeps its auto-scaling
        QPointer<QLineEdit> gone(editor);
        flushDeletes();
        QVERIFY(gone.isNull());
    }

    void editorClosesOnNextPress()
    {
        Fixture f;
        QTest::mouseClick(&f.g, Qt::LeftButton, {}, f.g.m_maxYLabelRect.center());
        QPointer<QLineEdit> editor(f.g.m_rangeEdit);
        QVERIFY(editor);
        // A press elsewhere closes the editor without committing, so the maximum Y stays at 100.
        QTest::mousePress(&f.g, Qt::LeftButton, {}, f.P.center());
        QVERIFY(!f.g.m_rangeEdit);
        flushDeletes();
        QVERIFY(editor.isNull());
        QCOMPARE(f.g.m_maxY, 100.0);
    }

    void typedXGoesThroughConversionHooks()
    {
        Fixture f;
        // Static so the pointer given to the widget stays valid for as long as the widget can call
        // the hooks. The forward hook multiplies by 1000 and the reverse hook divides by it, so
        // the editor shows 100000 and typing 50000 stores 50.
        static double scale = 1000;
        f.g.setFuncX2Tick([](double x, void *d) { return x * *static_cast<double *>(d); },
                          [](double t, void *d) { return t / *static_cast<double *>(d); }, &scale);
        f.g.shown();
        QTest::mouseClick(&f.g, Qt::LeftButton, {}, f.g.m_maxXLabelRect.center());
        QVERIFY(f.g.m_rangeEdit);
        QCOMPARE(f.g.m_rangeEdit->text(), QString("100000"));
        f.g.m_rangeEdit->setText("50000");
        QTest::keyClick(f.g.m_rangeEdit, Qt::Key_Return);
        QCOMPARE(f.g.m_maxX, 50.0);
    }

    void yPopUpEditors()
    {
        Fixture f;
        // The callback given to onNextModal receives the dialog opened by onEditMinY. It checks
        // the dialog's title, label and current text, then answers it so the call returns.
        onNextModal([](QWidget *w) {
            auto *dialog = qobject_cast<QInputDialog *>(w);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QString("Edit"));
            QCOMPARE(dialog->labelText(), QString("Min Y"));
            QCOMPARE(dialog->textValue(), QString("0"));
            dialog->setTextValue("-3");
            dialog->accept();
        });
        f.g.onEditMinY();
        QCOMPARE(f.g.m_minY, -3.0);
        QVERIFY(!f.g.m_autoScaleY);

        onNextModal([](QWidget *w) {
            auto *dialog = qobject_cast<QInputDialog *>(w);
            QVERIFY(dialog);
            // An accepted maximum below the minimum of -3 is refused and leaves 100.
            dialog->setTextValue("-10"); // below the minimum
            dialog->accept();
        });
        f.g.onEditMaxY();
        QCOMPARE(f.g.m_maxY, 100.0);

        onNextModal([](QWidget *w) {
            auto *dialog = qobject_cast<QInputDialog *>(w);
            QVERIFY(dialog);
            dialog->setTextValue("40");
            // A rejected dialog changes nothing, whatever text it holds.
            dialog->reject();
        });
        f.g.onEditMaxY();
        QCOMPARE(f.g.m_maxY, 100.0);
    }

    void rightButtonShowsTheMenu()
    {
        Fixture f;
        // A right click opens a menu owned by the graph that lists the same actions and deletes
        // itself once closed.
        QTest::mouseClick(&f.g, Qt::RightButton, {}, f.P.center());
        QMenu *menu = f.g.findChild<QMenu *>();
        QVERIFY(menu);
        QCOMPARE(menu->actions(), f.g.actions());
        QVERIFY(menu->testAttribute(Qt::WA_DeleteOnClose));
        QPointer<QMenu> guard(menu);
        menu->close();
        flushDeletes();
        QVERIFY(guard.isNull());
    }

    void xRangeSelection()
    {
        Fixture f;
        QSignalSpy begin(&f.g, &XYGraphWidget::xRangeSelectBegin);
        QSignalSpy selected(&f.g, &XYGraphWidget::xRangeSelected);
        QSignalSpy end(&f.g, &XYGraphWidget::xRangeSelectEnd);
        QSignalSpy cleared(&f.g, &XYGraphWidget::xRangeSelectClear);

        // The feature's word goes into both action texts. Clearing stays disabled until a range
        // exists.
        f.g.SetEnableSelectXRangeFeature(true, "TOF");
        QVERIFY(f.g.IsEnableSelectXRangeFeature());
        QCOMPARE(f.g.m_actSelectXRange->text(), QString("Select TOF Range"));
        QCOMPARE(f.g.m_actClearXRange->text(), QString("Clear TOF Range"));
        QVERIFY(!f.g.m_actClearXRange->isEnabled());

        // Starting a selection while Move is checked unchecks it and switches to mode 1 with the
        // cross cursor. It emits the begin signal once and shows a pop-up whose two editors are
        // found by object name.
        f.g.m_actMove->trigger();
        f.g.SetEnableSelectXRange(true);
        QVERIFY(f.g.IsEnableSelectXRange());
        QVERIFY(!f.g.m_actMove->isChecked());
        QCOMPARE(f.g.m_mode, 1);
        QCOMPARE(f.g.cursor().shape(), Qt::CrossCursor);
        QCOMPARE(begin.count(), 1);
        QVERIFY(f.g.m_xRangeDialog);
        QVERIFY(f.g.m_xRangeDialog->isVisible());
        auto *minEdit = f.g.m_xRangeDialog->findChild<QLineEdit *>("xMinEdit");
        auto *maxEdit = f.g.m_xRangeDialog->findChild<QLineEdit *>("xMaxEdit");
        QVERIFY(minEdit && maxEdit);

        // Dragged from right to left: one signal, ends in order, view unchanged.
        const QPoint right(f.P.left() + 80, f.P.top() + 10), left(f.P.left() + 30, f.P.top() + 60);
        // Drag from column 80 to column 30: lo is 30*100/101 and hi is 100 - (100-80)*100/101. The
        // X view limits stay at 0..100.
        QTest::mousePress(&f.g, Qt::LeftButton, {}, right);
        QTest::mouseMove(&f.g, left);
        QTest::mouseRelease(&f.g, Qt::LeftButton, {}, left);
        QCOMPARE(selected.count(), 1);
        const double lo = selected.at(0).at(0).toDouble(), hi = selected.at(0).at(1).toDouble();
        QVERIFY(near(lo, 30 * 100.0 / f.W()));
        QVERIFY(near(hi, 100 - 20 * 100.0 / f.W()));
        QCOMPARE(f.g.m_minX, 0.0);
        QCOMPARE(f.g.m_maxX, 100.0);
        // The pop-up shows both ends in 'g' format with 9 significant digits.
        QCOMPARE(minEdit->text(), QString::number(lo, 'g', 9));
        QCOMPARE(maxEdit->text(), QString::number(hi, 'g', 9));
        QVERIFY(f.g.m_actClearXRange->isEnabled());
        double a, b;
        QVERIFY(f.g.GetXRange(a, b));
        QCOMPARE(a, lo);

        // Typing a maximum below the minimum in the pop-up gives an ordered pair.
        maxEdit->setText("5");
        // Return commits a maximum of 5, below lo, and the signal receives the pair ordered as (5,
        // lo).
        QTest::keyClick(maxEdit, Qt::Key_Return);
        QCOMPARE(selected.count(), 2);
        QCOMPARE(selected.at(1).at(0).toDouble(), 5.0);
        QCOMPARE(selected.at(1).at(1).toDouble(), lo);

        // Ending the selection keeps the range.
        f.g.m_actZoomIn->trigger();
        QVERIFY(!f.g.IsEnableSelectXRange());
        QCOMPARE(end.count(), 1);
        QCOMPARE(f.g.m_mode, 2);
        QPointer<QObject> dialog(f.g.m_xRangeDialog);
        QVERIFY(!f.g.m_xRangeDialog);
        flushDeletes();
        QVERIFY(dialog.isNull());
        QVERIFY(f.g.GetXRange(a, b));
        QCOMPARE(cleared.count(), 0);
    }

    void xRangePopUpFollowsTheWindow()
    {
        QWidget window;
        window.resize(400, 300);
        window.move(50, 60);
        // The graph sits inside an outer window, so the pop-up is placed against the top-level
        // frame rather than the graph.
        auto *graph = new XYGraphProbe(&window);
        graph->setGeometry(0, 0, 400, 300);
        graph->initManualX(0, 100);
        graph->initManualY(0, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        graph->SetEnableSelectXRangeFeature(true, "TOF");
        graph->SetEnableSelectXRange(true);
        QVERIFY(graph->m_xRangeDialog);
        const QRect frame = window.frameGeometry();
        // The pop-up goes just right of the window frame, level with its top edge.
        QCOMPARE(graph->m_xRangeDialog->pos(), QPoint(frame.x() + frame.width(), frame.y()));
        window.move(150, 90);
        QCoreApplication::processEvents();
        // Called by hand once the move has been processed; it must recompute the position from the
        // new frame.
        graph->onParentMoved();
        const QRect moved = window.frameGeometry();
        QCOMPARE(graph->m_xRangeDialog->pos(), QPoint(moved.x() + moved.width(), moved.y()));
        graph->SetEnableSelectXRange(false);
        QVERIFY(!graph->m_xRangeDialog);
        graph->onParentMoved(); // nothing to place; must not crash
        graph->onParentActivate();
    }

    void setXRangeOrdersAndEmitsOnlyOnChange()
    {
        Fixture f;
        QSignalSpy selected(&f.g, &XYGraphWidget::xRangeSelected);
        // The ends arrive reversed and are swapped before being stored and emitted, so (5, 2)
        // becomes 2..5.
        f.g.SetXRange(5, 2);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toDouble(), 2.0);
        QCOMPARE(selected.at(0).at(1).toDouble(), 5.0);
        QCOMPARE(f.g.m_xRangeMin, 2.0);
        QCOMPARE(f.g.m_xRangeMax, 5.0);
        f.g.SetXRange(2, 5);
        // The same pair in either order counts as no change, so no further signal fires.
        f.g.SetXRange(5, 2);
        QCOMPARE(selected.count(), 1);
        // Non-finite ends are refused and change nothing.
        f.g.SetXRange(1, std::numeric_limits<double>::infinity());
        f.g.SetXRange(std::numeric_limits<double>::quiet_NaN(), 1);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(f.g.m_xRangeMax, 5.0);
    }

    void clearXRange()
    {
        Fixture f;
        f.g.SetEnableSelectXRangeFeature(true, "X");
        f.g.SetXRange(2, 5);
        QVERIFY(f.g.m_actClearXRange->isEnabled());
        QStringList order;
        // The lambdas record each emission in order, with the test object as connection context;
        // the clear action must emit xRangeSelected(0, 0) before xRangeSelectClear.
        connect(&f.g, &XYGraphWidget::xRangeSelected, this,
                [&](double lo, double hi) { order << QString("selected %1 %2").arg(lo).arg(hi); });
        connect(&f.g, &XYGraphWidget::xRangeSelectClear, this, [&] { order << "clear"; });
        f.g.m_actClearXRange->trigger();
        QCOMPARE(order, QStringList({ "selected 0 0", "clear" }));
        QVERIFY(!f.g.m_actClearXRange->isEnabled());
        double a, b;
        // After clearing, GetXRange reports no range and the clear action is disabled again.
        QVERIFY(!f.g.GetXRange(a, b));
    }
};

VZ_TEST_MAIN(TestXYGraphWidgetMouse)
#include "tst_xygraphwidgetmouse.moc"
