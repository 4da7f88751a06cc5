/*
 * Tests the 2-D histogram window through its graph child, with helpers that fill a Histogram2D
 * with a readable pattern, read back the rows the graph holds and open a zoomed, shown window.
 * Data reaches the graph only after setHistogram is followed by updateWidgetData, and resetRanges
 * then derives the axis ranges from the bins and the unit prefixes. The window tests first check
 * the graph's "1D Cut" action, then gather the projection windows and the cut-range pop-up it
 * opened. RaiseCounter watches those windows for z-order changes, so activation can be checked
 * window by window.
 */
#include "hist2ddialog.h"
#include "hist2dwidget.h"
#include "histogram2d.h"
#include "testmain.h"
#include "unitcoe.h"
#include "vectorgraphwidget.h"
#include "widgetactions.h"
#include "xyrangeinputdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>

// The 2-D histogram window on its own: copying a histogram, scaling to the
// unit prefixes, axis names, automatic updating and the drawn title.
class TestHist2DDialog : public QObject
{
    Q_OBJECT

    // A graph whose cut rectangle the test can read.
    class CutProbe : public Hist2DWidget
    {
    public:
        using Hist2DWidget::Hist2DWidget;
        // Returned as min X, max X, min Y, max Y, so a test can compare the whole rectangle
        // against one list literal.
        QList<double> cut() const { return { m_cutMinX, m_cutMaxX, m_cutMinY, m_cutMaxY }; }
    };

    // The graph is found by its object name, so this returns null if the dialog's graph child is
    // not named "widget_graph".
    static Hist2DWidget *graph(Hist2DDialog &d) { return d.findChild<Hist2DWidget *>("widget_graph"); }
    template<class T> static T *child(Hist2DDialog &d, const char *name)
    {
        return d.findChild<T *>(QString::fromLatin1(name));
    }
    // Counts i * 10 + j at X bin i, Y bin j.
    static void fillPattern(Histogram2D &h)
    {
        // allocate comes first so the bins exist before set writes them; bin (2, 1), for example,
        // holds 21.
        h.allocate();
        for (int i = 0; i < h.xCount(); ++i)
            for (int j = 0; j < h.yCount(); ++j)
                h.set(i, j, i * 10 + j);
    }
    static QList<QList<double>> shownRows(Hist2DDialog &d)
    {
        QList<QList<double>> rows;
        // getData fills one row per Y bin, each row running across the X bins.
        graph(d)->getData(rows);
        return rows;
    }

    // A shown window with a 20 x 10 map of charge from -100 to 100 pC by
    // voltage from -50 to 50 mV, its view zoomed to part of it.
    static bool showZoomedMap(Hist2DDialog &d)
    {
        Histogram2D h;
        // From -1e-10 to 1e-10 in steps of 1e-11 gives 20 X bins, which the Pico prefix shows as
        // -100 to 100 pC.
        h.setX(-1e-10, 1e-10, 1e-11);
        // From -0.05 to 0.05 in steps of 0.01 gives 10 Y bins, shown as -50 to 50 mV under the
        // Milli prefix.
        h.setY(-0.05, 0.05, 0.01);
        fillPattern(h);
        d.setXUnitPrefix(UnitCoe::Pico);
        d.setYUnitPrefix(UnitCoe::Milli);
        d.setHistogram(h);
        d.updateWidgetData();
        d.resetRanges();
        // The view is narrowed after resetRanges, so the whole range stays the initial range while
        // only part of it is drawn.
        graph(d)->setMinMaxX(-40, 60);
        graph(d)->setMinMaxY(-20, 30);
        d.resize(766, 441);
        d.move(120, 340);
        d.show();
        // The exposure result is handed back so the caller can fail with a message rather than
        // test an unshown window.
        return QTest::qWaitForWindowExposed(&d);
    }

    // The windows the map opens beside itself for a 1-D cut: the two
    // projections and the cut-range pop-up.
    static QList<QWidget *> cutWindows(Hist2DDialog &d)
    {
        QList<QWidget *> windows;
        // The top-level window of each projection is taken, because those windows are the ones
        // that move and get raised.
        for (VectorGraphWidget *projection : graph(d)->findChildren<VectorGraphWidget *>())
            windows << projection->window();
        // The pop-up is listed only if the graph has one, so a count of 3 means two projections
        // plus the pop-up.
        if (auto *popup = graph(d)->findChild<XYRangeInputDialog *>())
            windows << popup;
        return windows;
    }

    // Counts the raises of each window it watches.
    class RaiseCounter : public QObject
    {
    public:
        // Counts come back in the order of the given list, and value() gives 0 for a window that
        // was never raised.
        QList<int> counts(const QList<QWidget *> &windows) const
        {
            QList<int> out;
            for (QWidget *w : windows)
                out << m_raised.value(w);
            return out;
        }

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // A z-order change is taken as one raise; returning false lets the window still handle
            // the event.
            if (event->type() == QEvent::ZOrderChange)
                ++m_raised[watched];
            return false;
        }

    private:
        QHash<QObject *, int> m_raised;
    };

private slots:
    void rowsAreYBins()
    {
        Histogram2D h;
        h.setX(0, 3, 1);
        h.setY(0, 2, 1);
        fillPattern(h);
        Hist2DDialog d(0);
        d.setHistogram(h);
        QVERIFY(shownRows(d).isEmpty()); // nothing drawn before the hand-over
        d.updateWidgetData();
        // With 3 X bins and 2 Y bins, row j lists i * 10 + j for i = 0, 1, 2, so the largest count
        // is 21.
        const QList<QList<double>> expected { { 0, 10, 20 }, { 1, 11, 21 } };
        QCOMPARE(shownRows(d), expected);
        QCOMPARE(graph(d)->getMaxValue(), 21.0);
    }

    // The map only ever grew its lines: a later histogram with fewer Y bins,
    // or none, must not leave old lines behind.
    void fewerYBinsReplaceTheMap_data()
    {
        QTest::addColumn<int>("yBins");
        QTest::newRow("fewer") << 2;
        QTest::newRow("none") << 0;
        QTest::newRow("more") << 6;
    }
    void fewerYBinsReplaceTheMap()
    {
        QFETCH(int, yBins);
        Histogram2D before;
        before.setX(0, 3, 1);
        before.setY(0, 4, 1);
        fillPattern(before);
        Hist2DDialog d(0);
        d.setHistogram(before);
        d.updateWidgetData();
        QCOMPARE(shownRows(d).size(), 4);

        Histogram2D after;
        // The new map is five X bins wide, and only allocated, so every row it shows must be five
        // zeros.
        after.setX(0, 5, 1);
        after.setY(0, yBins, 1);
        after.allocate();
        d.setHistogram(after);
        d.updateWidgetData();
        const QList<QList<double>> rows = shownRows(d);
        // Stale rows would make the count larger than yBins, and in the "none" row larger than
        // zero.
        QCOMPARE(rows.size(), yBins);
        for (const QList<double> &row : rows)
            QCOMPARE(row, QList<double>(5, 0.0));
    }

    void rangesFollowPrefixes()
    {
        Histogram2D h;
        // With the Pico coefficient of 1e-12, -1e-10 to 1e-10 in steps of 1e-12 becomes -100 to
        // 100 in steps of 1.
        h.setX(-1e-10, 1e-10, 1e-12);
        // Under Milli, -0.1 to 0.1 in steps of 0.002 becomes -100 to 100 in steps of 2.
        h.setY(-0.1, 0.1, 0.002);
        h.allocate();
        Hist2DDialog d(0);
        d.setXUnitPrefix(UnitCoe::Pico);
        d.setYUnitPrefix(UnitCoe::Milli);
        d.setHistogram(h);
        d.updateWidgetData();
        d.resetRanges();
        double a, b;
        graph(d)->getInitMinMaxX(a, b);
        QCOMPARE(a, -100.0);
        QCOMPARE(b, 100.0);
        QCOMPARE(graph(d)->getStepX(), 1.0);
        graph(d)->getMinMaxY(a, b);
        QCOMPARE(a, -100.0);
        QCOMPARE(b, 100.0);
        QCOMPARE(graph(d)->getStepY(), 2.0);

        // Zoomed in, then the Y prefix changes: Y rescaled from the stored
        // range, the whole range shown again, X and the counts as they were.
        graph(d)->initManualX(-10, 10);
        const QList<QList<double>> counts = shownRows(d);
        // Under One the Y coefficient is 1, so the Y axis goes back to the histogram's own -0.1 to
        // 0.1 and step 0.002.
        d.setYUnitPrefix(UnitCoe::One);
        graph(d)->getMinMaxY(a, b);
        QCOMPARE(a, -0.1);
        QCOMPARE(b, 0.1);
        QCOMPARE(graph(d)->getStepY(), 0.002);
        graph(d)->getMinMaxX(a, b);
        QCOMPARE(a, -100.0);
        QCOMPARE(b, 100.0);
        QCOMPARE(shownRows(d), counts);

        QCOMPARE(d.unitCoefficient(UnitCoe::Giga), 1e9);
        QCOMPARE(d.unitCoefficient(UnitCoe::Nano), 1e-9);
        // Prefix indexes outside the table, such as 8 or -1, give a coefficient of 0.
        QCOMPARE(d.unitCoefficient(8), 0.0);
        QCOMPARE(d.unitCoefficient(-1), 0.0);
    }

    void axisNames_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("prefix");
        QTest::addColumn<QString>("shown");
        QTest::newRow("pC") << "C" << int(UnitCoe::Pico) << "Charge[pC]";
        QTest::newRow("C") << "C" << int(UnitCoe::One) << "Charge[C]";
        QTest::newRow("prefix only") << "" << int(UnitCoe::Milli) << "Charge[m]";
        QTest::newRow("neither") << "" << int(UnitCoe::One) << "Charge";
        QTest::newRow("G") << "V" << int(UnitCoe::Giga) << "Charge[GV]";
    }
    void axisNames()
    {
        QFETCH(QString, unit);
        QFETCH(int, prefix);
        QFETCH(QString, shown);
        Hist2DDialog d(0);
        d.setXName("Charge");
        d.setXUnit(unit);
        // The X name gains the prefix and unit in brackets, the prefix alone if there is no unit,
        // and nothing at all if there is neither.
        d.setXUnitPrefix(prefix);
        d.setYName("Voltage");
        d.setYUnit("V");
        d.setYUnitPrefix(UnitCoe::Milli);
        QCOMPARE(graph(d)->getNameX(), shown);
        QCOMPARE(graph(d)->getNameY(), QString("Voltage[mV]"));
        // Typing a name in the axes tab relabels the graph.
        child<QLineEdit>(d, "lineEdit_yLabel")->setText("Height");
        QCOMPARE(graph(d)->getNameY(), QString("Height[mV]"));
    }

    void autoUpdating()
    {
        // The number given to the constructor comes back as the second argument of
        // updatingRequired.
        Hist2DDialog d(5);
        QSignalSpy spy(&d, &Hist2DDialog::updatingRequired);
        auto *box = child<QCheckBox>(d, "checkBox_autoUpdating");
        auto *interval = child<QSpinBox>(d, "spinBox_updatingInterval");
        QVERIFY(!box->isChecked());
        QCOMPARE(interval->value(), 1000);

        // An interval of 50000 is clamped to the spin box's maximum of 10000.
        d.setAutoUpdateInterval(50000);
        QCOMPARE(interval->value(), 10000);
        d.setAutoUpdateInterval(100);
        d.enableAutoUpdating(true);
        QVERIFY(box->isChecked() && box->isEnabled() && interval->isEnabled());
        // At an interval of 100 ms, one emission within five seconds shows the timer runs.
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.first().at(0).value<Hist2DDialog *>(), &d);
        QCOMPARE(spy.first().at(1).toInt(), 5);

        d.enableAutoUpdating(false);
        QVERIFY(!box->isChecked() && !box->isEnabled() && !interval->isEnabled());
        spy.clear();
        // With updating switched off, no emission may come within 400 ms.
        QVERIFY(!spy.wait(400));
    }

    // The title is drawn centred above the map; the window title stays.
    void titleIsDrawnAboveTheMap()
    {
        Hist2DDialog d(0);
        d.setWindowTitle("Window");
        d.resize(766, 441);
        d.layout()->activate();
        Hist2DWidget *g = graph(d);
        auto render = [g] {
            QImage image(g->size(), QImage::Format_RGB32);
            image.fill(Qt::white);
            g->render(&image);
            return image;
        };
        // The untitled graph is rendered first as the baseline, so only the pixels the title
        // changes are counted.
        const QImage blank = render();
        child<QLineEdit>(d, "lineEdit_graphTitle")->setText("WWWWWWWW");
        QCOMPARE(d.windowTitle(), QString("Window"));
        const QImage titled = render();

        const QFontMetrics fm(g->font());
        // The band is the title's width, centred across the graph, one font height tall from the
        // top edge.
        const QRect band((g->width() - fm.horizontalAdvance("WWWWWWWW")) / 2, 0,
                         fm.horizontalAdvance("WWWWWWWW"), fm.height());
        int inked = 0, elsewhere = 0;
        for (int y = 0; y < g->height(); ++y) {
            for (int x = 0; x < g->width(); ++x) {
                const bool changed = titled.pixel(x, y) != blank.pixel(x, y);
                if (!changed)
                    continue;
                // The band is widened by a pixel on the left, right and bottom for anti-aliased
                // edges; only dark changed pixels count as ink.
                if (band.adjusted(-1, 0, 1, 1).contains(x, y) && qGray(titled.pixel(x, y)) < 128)
                    ++inked;
                else if (!band.adjusted(-1, 0, 1, 1).contains(x, y))
                    ++elsewhere;
            }
        }
        QVERIFY(inked > 20);
        QCOMPARE(elsewhere, 0);
    }

    // Moving the window carries the cut windows along, by the same offset.
    void cutWindowsFollowTheWindow()
    {
        Hist2DDialog d(0);
        QVERIFY2(showZoomedMap(d), "the histogram window to be exposed");
        actionByText(graph(d), "1D Cut")->setChecked(true);
        const QList<QWidget *> windows = cutWindows(d);
        QCOMPARE(windows.size(), 3);
        QList<QPoint> offsets;
        for (QWidget *w : windows)
            offsets << w->pos() - d.pos();

        const QPoint target = d.pos() + QPoint(37, 11);
        d.move(target);
        QTRY_COMPARE(d.pos(), target);
        for (int i = 0; i < windows.size(); ++i)
            QTRY_COMPARE(windows[i]->pos() - d.pos(), offsets[i]);
    }

    // Activating the window brings its cut windows up with it; losing the
    // activation raises nothing.
    void activationRaisesTheCutWindows()
    {
        RaiseCounter counter;
        Hist2DDialog d(0);
        QVERIFY2(showZoomedMap(d), "the histogram window to be exposed");
        actionByText(graph(d), "1D Cut")->setChecked(true);
        const QList<QWidget *> windows = cutWindows(d);
        QCOMPARE(windows.size(), 3);
        for (QWidget *w : windows)
            w->installEventFilter(&counter);

        // Another window takes the activation first, so the dialog's own activation is a change
        // that can raise its cut windows.
        QWidget other;
        other.setGeometry(900, 100, 200, 100);
        other.show();
        other.activateWindow();
        QVERIFY2(QTest::qWaitForWindowActive(&other), "another window to become active");
        QCOMPARE(counter.counts(windows), QList<int>({ 0, 0, 0 }));

        d.activateWindow();
        QVERIFY2(QTest::qWaitForWindowActive(&d), "the histogram window to become active");
        // Each cut window is raised exactly once when the dialog becomes active.
        QCOMPARE(counter.counts(windows), QList<int>({ 1, 1, 1 }));

        other.activateWindow();
        QVERIFY2(QTest::qWaitForWindowActive(&other), "another window to become active again");
        QCOMPARE(counter.counts(windows), QList<int>({ 1, 1, 1 }));
    }

    // The cut starts as the part of the map on show, in axis units, not as
    // the whole map.
    void cutStartsAsTheDrawnRange()
    {
        Hist2DDialog d(0);
        QVERIFY2(showZoomedMap(d), "the histogram window to be exposed");
        actionByText(graph(d), "1D Cut")->setChecked(true);
        auto *popup = graph(d)->findChild<XYRangeInputDialog *>();
        QVERIFY(popup);
        auto text = [popup](const char *name) {
            auto *edit = popup->findChild<QLineEdit *>(QString::fromLatin1(name));
            return edit ? edit->text() : QString("no %1").arg(name);
        };
        // The pop-up shows the zoomed view of -40 to 60 and -20 to 30, not the full -100 to 100
        // and -50 to 50.
        QCOMPARE(text("xMinEdit"), QString("-40"));
        QCOMPARE(text("xMaxEdit"), QString("60"));
        QCOMPARE(text("yMinEdit"), QString("-20"));
        QCOMPARE(text("yMaxEdit"), QString("30"));

        CutProbe g;
        g.setInitXRange(-100, 100);
        g.setInitYRange(-50, 50);
        g.initManualX(-100, 100);
        g.initManualY(-50, 50);
        g.setMinMaxX(-7.5, 12.5);
        g.setMinMaxY(2, 4);
        // init1dCutRect copies the current view range, here -7.5 to 12.5 by 2 to 4, into the cut
        // rectangle.
        g.init1dCutRect();
        QCOMPARE(g.cut(), (QList<double> { -7.5, 12.5, 2, 4 }));
    }

    // A cut range typed in axis units stays in axis units, ordered.
    void cutRectInAxisUnits()
    {
        CutProbe g;
        // The two X values and the two Y values come in reverse order, and each pair is stored low
        // first.
        g.update1dCutRect(40.5, -12.25, 7.0, 3.5);
        QCOMPARE(g.cut(), (QList<double> { -12.25, 40.5, 3.5, 7.0 }));
    }
};

VZ_TEST_MAIN(TestHist2DDialog)
#include "tst_hist2ddialog.moc"
