// The multi-series graph's value tool tip, peak search, visible-series dialog
// and CSV export, driven as a user drives them.
#include "modalanswerer.h"
#include "multivectorgraphprobe.h"
#include "peaksearchdialog.h"
#include "selectcheckeddialog.h"
#include "testmain.h"
#include "utils.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolTip>

#include <cmath>

namespace {

using AddType = MultiVectorGraphWidget::AddType;

// Gaussian peaks cut to zero beyond two sigma, so each search region is the
// peak itself and the bounded fit can reach the true width.
QList<double> gaussianData(int n, const QList<double> &centres, double sigma, double height)
{
    // Each index sums every centre within two sigma, so close centres add up; for n = 100, centres
    // {30}, sigma 4 and height 80, v[30] = 80, v[38] = 80·e^-2 ≈ 10.8 and v[39] stays 0.
    QList<double> v(n, 0.0);
    for (int i = 0; i < n; ++i) {
        for (double c : centres) {
            if (std::fabs(i - c) <= 2 * sigma)
                v[i] += height * std::exp(-0.5 * (i - c) * (i - c) / (sigma * sigma));
        }
    }
    return v;
}

// Moves the mouse, without a button, to the pixel of the data point (x, y).
void moveTo(MultiVectorGraphProbe &g, double x, double y)
{
    // Maps x linearly across the rectangle's full pixel width and y upward from its bottom edge;
    // with m_minX 0 and m_maxX 4, x = 2.5 lands 0.625 of the width right of the left edge. The
    // ranges must differ, and the tests call render() first so the rectangle and ranges match the
    // painted plot.
    const QRect P = g.m_graphRect;
    const QPointF local(P.left() + (x - g.m_minX) / (g.m_maxX - g.m_minX) * (P.right() - P.left() + 1),
                        P.bottom() - (y - g.m_minY) / (g.m_maxY - g.m_minY) * (P.bottom() - P.top() + 1));
    // sendEvent delivers the move synchronously, so the tool tip can be checked as soon as this
    // returns.
    QMouseEvent event(QEvent::MouseMove, local, g.mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&g, &event);
}

// Same move as moveTo but at a raw widget pixel, for places no data point maps to, such as the
// frame or the outer margin.
void moveToPixel(MultiVectorGraphProbe &g, QPoint local)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(local), QPointF(g.mapToGlobal(local)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&g, &event);
}

// qobject_cast yields nullptr when the probe reports no dialog, so callers can QVERIFY the result.
PeakSearchDialog *openPeakDialog(MultiVectorGraphProbe &g)
{
    g.action("Peak Search")->trigger();
    return qobject_cast<PeakSearchDialog *>(g.peakDialog());
}

// The threshold text is a percentage of the largest value and the width text goes in unchanged;
// the tests read results straight after the click.
void search(PeakSearchDialog *dialog, const QString &threshold, const QString &width)
{
    dialog->findChild<QLineEdit *>("lineEditThreshold")->setText(threshold);
    dialog->findChild<QLineEdit *>("lineEditWidth")->setText(width);
    dialog->findChild<QPushButton *>("pushButtonSearch")->click();
}

QTableWidget *selectTable(MultiVectorGraphProbe &g)
{
    // Returns nullptr while no selection dialog exists.
    auto *dialog = qobject_cast<SelectCheckedDialog *>(g.selectDialog());
    return dialog ? dialog->getTable() : nullptr;
}

QStringList headerTexts(QTableWidget *t, Qt::Orientation o)
{
    // A header cell without an item gives an empty string, so each entry stays at its column or
    // row index.
    QStringList texts;
    const int n = o == Qt::Horizontal ? t->columnCount() : t->rowCount();
    for (int i = 0; i < n; ++i) {
        QTableWidgetItem *item = o == Qt::Horizontal ? t->horizontalHeaderItem(i) : t->verticalHeaderItem(i);
        texts << (item ? item->text() : QString());
    }
    return texts;
}

void clickApply(MultiVectorGraphProbe &g)
{
    g.selectDialog()->findChild<QPushButton *>("applyPushButton")->click();
}

// Four series in groups of two: 0 {1, 2, 3}, 1 {10, 20}, 2 {100, 200, 300},
// 3 {0.5, 1234567}.
void fillCsvSeries(MultiVectorGraphProbe &g)
{
    // Group size 2 with offset 1 puts series 0 and 1 in group "G 1" and series 2 and 3 in "G 2".
    // The lengths 3, 2, 3, 2 leave the last line with empty cells for series 1 and 3.
    g.m_groupSize = 2;
    g.m_groupOffset = 1;
    g.m_groupLabel = "G";
    g.m_channelLabel = "C";
    g.m_nameX = "X";
    g.resizeData(4);
    g.setData(0, { 1, 2, 3 }, 3);
    g.setData(1, { 10, 20 }, 20);
    g.setData(2, { 100, 200, 300 }, 300);
    g.setData(3, { 0.5, 1234567 }, 1234567);
}

QByteArray readAll(const QString &path)
{
    // The "<missing>" marker tells an unopened file apart from an empty one, so a comparison
    // failure shows which happened.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

} // namespace

class TestMultiVectorGraphWidgetCommands : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function: the tip is hidden so each visibility check starts from a
    // hidden tip, and any dialog left open is closed so it can't answer or be found in the next
    // test.
    void cleanup()
    {
        QToolTip::hideText();
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows) {
            if (qobject_cast<QDialog *>(w))
                w->close();
        }
    }

    // ------------------------------------------------------------ tool tip

    void toolTipWithOneSeriesShowsXAndValue_data()
    {
        // The mouse goes to x = 2.5, inside the point spanning 2 to 3 with value 30; with no
        // decimals the tip gives the point's left edge, 2, and with one decimal its centre, 2.5.
        QTest::addColumn<int>("decimalX");
        QTest::addColumn<QString>("text");
        QTest::newRow("left edge of the point") << 0 << "t:2 i:30";
        QTest::newRow("centre of the point") << 1 << "t:2.5 i:30";
    }

    void toolTipWithOneSeriesShowsXAndValue()
    {
        QFETCH(int, decimalX);
        QFETCH(QString, text);
        MultiVectorGraphProbe g;
        g.resizeData(1);
        g.resize(400, 300);
        g.init("t", "y", 4, 40, false, false);
        g.setMinMaxX(0, 4);
        g.setMinMaxY(0, 40);
        g.setDecimalX(decimalX);
        g.setData(0, { 10, 20, 30, 40 }, 40);
        g.render();
        // The height of 10 lies below the curve; with one series the tip still reports the value
        // at the point under x, 30.
        moveTo(g, 2.5, 10);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), text);
    }

    // Through the window system: mouse tracking brings moves without a button.
    void toolTipFollowsTheMouseOnScreen()
    {
        MultiVectorGraphProbe g;
        g.resizeData(1);
        g.resize(400, 300);
        g.init("t", "y", 4, 40, false, false);
        g.setMinMaxX(0, 4);
        g.setMinMaxY(0, 40);
        g.setData(0, { 10, 20, 30, 40 }, 40);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        // The rectangle is only valid once the widget has painted, so the test waits for it before
        // computing pixels.
        QTRY_VERIFY(g.m_graphRect.isValid());
        const QRect P = g.m_graphRect;
        const int y = P.center().y();
        // Three eighths of the width is x = 1.5 on the 0..4 range, inside point 1 with value 20.
        QTest::mouseMove(&g, QPoint(P.left() + (P.right() - P.left() + 1) * 3 / 8, y));
        QTRY_COMPARE(QToolTip::text(), QString("t:1 i:20"));
        // Seven eighths is x = 3.5, inside point 3 with value 40.
        QTest::mouseMove(&g, QPoint(P.left() + (P.right() - P.left() + 1) * 7 / 8, y));
        QTRY_COMPARE(QToolTip::text(), QString("t:3 i:40"));
        // Half of the left offset lies in the margin left of the plot, where the tip must go.
        QTest::mouseMove(&g, QPoint(P.left() / 2, y));
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    void toolTipNamesTheNearestSeries()
    {
        MultiVectorGraphProbe g;
        g.resize(400, 300);
        g.init("t", "y", 4, 40, false, false);
        g.setMinMaxX(0, 4);
        g.setMinMaxY(0, 40);
        g.m_groupOffset = 2;
        g.m_groupLabel = "ch";
        // Series 2 is never set. At x = 1.5 the series values are 5, 12, 25 and 37; the label is
        // m_groupLabel with the series index plus m_groupOffset, so series 3 reads ch:5 and series
        // 4 ch:6.
        g.setData(0, { 1, 5, 1, 1 }, 40);
        g.setData(1, { 1, 12, 1, 1 }, 40);
        g.setData(3, { 1, 25, 1, 1 }, 40);
        g.setData(4, { 1, 37, 1, 1 }, 40);
        g.render();
        // y = 23 is nearest to 25, the value of series 3.
        moveTo(g, 1.5, 23);
        QCOMPARE(QToolTip::text(), QString("ch:5 t:1 i:25"));
        moveTo(g, 1.5, 35);
        QCOMPARE(QToolTip::text(), QString("ch:6 t:1 i:37"));
        // A hidden series is never named.
        g.setEnable(4, false);
        // With series 4 hidden, y = 35 is 10 from series 3's 25 and 23 from series 1's 12, so
        // series 3 is named.
        moveTo(g, 1.5, 35);
        QCOMPARE(QToolTip::text(), QString("ch:5 t:1 i:25"));
    }

    void toolTipInAllModeShowsTheSumOfVisibleSeries()
    {
        MultiVectorGraphProbe g;
        g.resize(400, 300);
        g.init("t", "y", 4, 40, false, false);
        g.setMinMaxX(0, 4);
        g.setMinMaxY(0, 40);
        // At x = 1.5, point 1 sums to 5 from series 0 plus 0.25 from series 2; series 1's 12 is
        // left out because it is hidden, and series 2 counts although it has only two values.
        g.setData(0, { 1, 5, 1, 1 }, 40);
        g.setData(1, { 1, 12, 1, 1 }, 40);
        g.setData(2, { 1, 0.25 }, 40);
        g.setEnable(1, false);
        g.setAddType(MultiVectorGraphWidget::AddAll);
        g.render();
        moveTo(g, 1.5, 3);
        QCOMPARE(QToolTip::text(), QString("t:1 i:5.25"));
    }

    void toolTipOnManualXShowsAxisUnits()
    {
        MultiVectorGraphProbe g;
        g.resizeData(1);
        g.resize(400, 300);
        // initManualX spreads the 200 values over 100..300, one axis unit per value, so x = 150.5
        // falls on index 50.
        g.init("t", "y", 100, 100, false, false);
        g.initManualX(100, 300);
        g.setMinMaxY(0, 100);
        QList<double> values(200, 1.0);
        values[50] = 1234567;
        g.setData(0, values, 100);
        g.render();
        moveTo(g, 150.5, 10);
        // The value prints with six significant digits, as QString::number does by default, giving
        // 1.23457e+06.
        QCOMPARE(QToolTip::text(), QString("t:150 i:1.23457e+06"));
    }

    void toolTipOnMappedXGoesThroughTheFunctions()
    {
        MultiVectorGraphProbe g;
        g.resizeData(1);
        g.resize(400, 300);
        g.init("t", "y", 4, 40, false, false);
        // Data position k lies at X = 2k + 10; two positions per point.
        g.setFuncX2Plot([](double k, void *) { return 2 * k + 10; },
                        [](double x, void *) { return (x - 10) / 2; });
        g.setResolution(2);
        g.setMinMaxX(0, 26);
        g.setMinMaxY(0, 40);
        g.setData(0, { 10, 20, 30, 40 }, 40);
        g.render();
        // X = 15.5 maps back to k = 2.75; with two positions per point that is point 1, value 20,
        // whose start k = 2 maps to X = 2·2 + 10 = 14.
        moveTo(g, 15.5, 10);
        QCOMPARE(QToolTip::text(), QString("t:14 i:20"));
        // X = 25.5 gives k = 7.75, point 3, value 40, starting at k = 6, X = 22.
        moveTo(g, 25.5, 10);
        QCOMPARE(QToolTip::text(), QString("t:22 i:40"));
        // Left of the first point the first point is shown, not the last.
        moveTo(g, 4.5, 10);
        QCOMPARE(QToolTip::text(), QString("t:10 i:10"));
    }

    void toolTipHidesOutsideThePlot()
    {
        MultiVectorGraphProbe g;
        g.resizeData(1);
        g.resize(400, 300);
        g.init("t", "y", 4, 40, false, false);
        g.setMinMaxX(0, 4);
        g.setMinMaxY(0, 40);
        g.setData(0, { 10, 20, 30, 40 }, 40);
        g.render();
        moveTo(g, 2.5, 10);
        QVERIFY(QToolTip::isVisible());
        // The rectangle's own left column counts as outside the plot.
        moveToPixel(g, QPoint(g.m_graphRect.left(), g.m_graphRect.center().y())); // on the frame
        // QTRY lets the tip vanish after the event has returned instead of at once.
        QTRY_VERIFY(!QToolTip::isVisible());

        moveTo(g, 2.5, 10);
        QVERIFY(QToolTip::isVisible());
        moveToPixel(g, QPoint(2, 2));
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    void toolTipNeedsValuesInSeriesZero()
    {
        MultiVectorGraphProbe g;
        g.resize(400, 300);
        g.init("t", "y", 4, 40, false, false);
        // Only series 1 holds values and series 0 stays empty, so the tip may either stay hidden
        // or show no text.
        g.setData(1, { 10, 20, 30, 40 }, 40);
        g.render();
        moveTo(g, 2.5, 10);
        QVERIFY(!QToolTip::isVisible() || QToolTip::text().isEmpty());
    }

    // ------------------------------------------------------------ peak search

    void searchFollowsTheMode_data()
    {
        QTest::addColumn<int>("addType");
        QTest::addColumn<QList<int>>("hidden");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QList<double>>("centres");

        // Groups of two: series 0 peaks at 30, series 1 at 70, 2 and 3 are flat.
        QTest::newRow("none") << 0 << QList<int> {} << "Peak Search [G 0 - C 0]" << QList<double> { 30 };
        QTest::newRow("none, first hidden")
            << 0 << QList<int> { 0 } << "Peak Search [G 0 - C 1]" << QList<double> { 70 };
        // Mode 1 sums a group: group 0 holds both peaks, while hiding only series 0 moves the
        // search on to group 1, whose flat series give no peak.
        QTest::newRow("group") << 1 << QList<int> {} << "Peak Search [G 0]" << QList<double> { 30, 70 };
        QTest::newRow("group 0 hidden") << 1 << QList<int> { 0 } << "Peak Search [G 1]" << QList<double> {};
        // Mode 2 sums a channel across groups: channel 0 is series 0 and 2, channel 1 is series 1
        // and 3.
        QTest::newRow("channel") << 2 << QList<int> {} << "Peak Search [C 0]" << QList<double> { 30 };
        QTest::newRow("channel 0 hidden")
            << 2 << QList<int> { 0 } << "Peak Search [C 1]" << QList<double> { 70 };
        // Mode 3 sums every visible series, so hiding series 1 drops the peak at 70.
        QTest::newRow("all") << 3 << QList<int> {} << "Peak Search [All]" << QList<double> { 30, 70 };
        QTest::newRow("all searches what is painted")
            << 3 << QList<int> { 1 } << "Peak Search [All]" << QList<double> { 30 };
    }

    void searchFollowsTheMode()
    {
        QFETCH(int, addType);
        QFETCH(QList<int>, hidden);
        QFETCH(QString, title);
        QFETCH(QList<double>, centres);

        MultiVectorGraphProbe g;
        g.resize(400, 300);
        g.init("x", "y", 100, 100, true, true);
        g.m_groupSize = 2;
        g.m_groupLabel = "G";
        g.m_channelLabel = "C";
        g.m_groupOffset = 5; // not part of the search label
        g.resizeData(4);
        g.setData(0, gaussianData(100, { 30 }, 4, 80), 80);
        g.setData(1, gaussianData(100, { 70 }, 4, 80), 80);
        g.setData(2, QList<double>(100, 0.0), 0);
        g.setData(3, QList<double>(100, 0.0), 0);
        for (int s : hidden)
            g.setEnable(s, false);
        g.setAddType(static_cast<AddType>(addType));

        PeakSearchDialog *dialog = openPeakDialog(g);
        QVERIFY(dialog);
        // 25 % of the largest value 80 gives a threshold of 20, met only near the peak tops.
        search(dialog, "25", "5");
        QCOMPARE(dialog->windowTitle(), title);
        QCOMPARE(g.m_peaks.size(), centres.size());
        for (int k = 0; k < centres.size(); ++k)
            QVERIFY2(std::fabs(g.m_peaks[k].center - centres[k]) < 0.5,
                     qPrintable(QString::number(g.m_peaks[k].center)));
        // A fresh search leaves no peak selected.
        QCOMPARE(g.m_selectedPeak, -1);
        // The dialog's result table holds one row per peak found.
        QCOMPARE(dialog->findChild<QTableWidget *>("resultTableWidget")->rowCount(), centres.size());
    }

    void thresholdIsAPercentageOfTheLargestValue()
    {
        MultiVectorGraphProbe g;
        g.init("x", "y", 100, 100, true, true);
        g.setData(0, gaussianData(100, { 50 }, 4, 80), 80);
        PeakSearchDialog *dialog = openPeakDialog(g);
        search(dialog, "25", "5");
        // 25 % of the peak height 80.
        QCOMPARE(g.m_peakThreshold, 20.0);
        QCOMPARE(g.m_peaks.size(), 1);

        // Every value is -3, so the largest value is negative; the threshold comes out 0, not 25 %
        // of -3, and nothing is found.
        g.setData(0, QList<double>(100, -3.0), 0);
        search(dialog, "25", "5");
        QCOMPARE(g.m_peakThreshold, 0.0);
        QVERIFY(g.m_peaks.isEmpty());
    }

    void searchCoversTheZoomedView()
    {
        MultiVectorGraphProbe g;
        g.init("x", "y", 100, 100, true, true);
        g.setData(0, gaussianData(100, { 30, 70 }, 4, 80), 80);
        // Autoscale is switched off so the set range holds; 10.2..49.7 keeps the peak at 30 and
        // leaves the one at 70 outside.
        g.onAutoScaleX(false);
        g.setMinMaxX(10.2, 49.7);
        PeakSearchDialog *dialog = openPeakDialog(g);
        search(dialog, "25", "5");
        QCOMPARE(g.m_peaks.size(), 1);
        QVERIFY(std::fabs(g.m_peaks[0].center - 30) < 0.5);
    }

    void manualXPeaksAreInAxisUnits_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("centre");
        QTest::addColumn<double>("sigma");
        // With 200 points over 100..300 each index is one unit, so index 50 lands at 150 with
        // sigma 4; with 400 points each index is half a unit, giving 125 and sigma 2.
        QTest::newRow("200 points") << 200 << 150.0 << 4.0;
        QTest::newRow("400 points") << 400 << 125.0 << 2.0;
    }

    void manualXPeaksAreInAxisUnits()
    {
        QFETCH(int, points);
        QFETCH(double, centre);
        QFETCH(double, sigma);
        MultiVectorGraphProbe g;
        g.init("x", "y", 100, 100, false, true);
        g.initManualX(100, 300);
        g.setData(0, gaussianData(points, { 50 }, 4, 80), 80);
        PeakSearchDialog *dialog = openPeakDialog(g);
        search(dialog, "25", "5");
        QCOMPARE(g.m_peaks.size(), 1);
        QVERIFY2(std::fabs(g.m_peaks[0].center - centre) < 0.1,
                 qPrintable(QString::number(g.m_peaks[0].center)));
        QVERIFY2(std::fabs(g.m_peaks[0].sigma - sigma) < 0.1,
                 qPrintable(QString::number(g.m_peaks[0].sigma)));
        // Only the centre and sigma are converted to axis units, while start keeps the index value
        // below 50.
        QVERIFY(g.m_peaks[0].start < 50); // still in index units
    }

    void searchWithNothingVisibleChangesNothing_data()
    {
        QTest::addColumn<int>("addType");
        QTest::newRow("none") << 0;
        QTest::newRow("group") << 1;
        QTest::newRow("channel") << 2;
        QTest::newRow("all") << 3;
    }

    void searchWithNothingVisibleChangesNothing()
    {
        QFETCH(int, addType);
        MultiVectorGraphProbe g;
        g.init("x", "y", 100, 100, true, true);
        g.setData(0, gaussianData(100, { 50 }, 4, 80), 80);
        // Eight flags are cleared although only series 0 has data, so no series of any mode stays
        // visible.
        for (int s = 0; s < 8; ++s)
            g.setEnable(s, false);
        g.setAddType(static_cast<AddType>(addType));
        PeakSearchDialog *dialog = openPeakDialog(g);
        const QString title = dialog->windowTitle();
        // The seeded peak list and threshold 123 act as markers: the search must leave them, and
        // the title, as they were.
        g.m_peaks = { PeakSearch::Gaussian() };
        g.m_peakThreshold = 123;
        search(dialog, "25", "5");
        QCOMPARE(g.m_peaks.size(), 1);
        QCOMPARE(g.m_peakThreshold, 123.0);
        QCOMPARE(dialog->windowTitle(), title);
    }

    void dialogReportsSelectionAndPointDisplay()
    {
        MultiVectorGraphProbe g;
        g.init("x", "y", 100, 100, true, true);
        g.setData(0, gaussianData(100, { 30, 70 }, 4, 80), 80);
        PeakSearchDialog *dialog = openPeakDialog(g);
        QVERIFY(!g.m_displayPoints);
        search(dialog, "25", "5");
        QCOMPARE(g.m_peaks.size(), 2);
        auto *table = dialog->findChild<QTableWidget *>("resultTableWidget");
        // Choosing a row in the result table sets the widget's selected peak to that row.
        table->setCurrentCell(1, 0);
        QCOMPARE(g.m_selectedPeak, 1);
        // The check box writes straight through to m_displayPoints.
        dialog->findChild<QCheckBox *>("displayPointsCheckBox")->setChecked(true);
        QVERIFY(g.m_displayPoints);
        // A new search drops the selection.
        search(dialog, "25", "5");
        QCOMPARE(g.m_selectedPeak, -1);
    }

    void peakDialogOpensOnceAndClearsOnClose()
    {
        MultiVectorGraphProbe g;
        g.init("x", "y", 100, 100, true, true);
        g.setData(0, gaussianData(100, { 50 }, 4, 80), 80);
        // QPointer turns null once the dialog is destroyed, which is how the close is detected
        // below.
        QPointer<PeakSearchDialog> dialog = openPeakDialog(g);
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), &g);
        QVERIFY(dialog->isVisible());
        search(dialog, "25", "5");
        QCOMPARE(g.m_peaks.size(), 1);
        // A second trigger brings up the same dialog object.
        QCOMPARE(openPeakDialog(g), dialog.data());
        QCOMPARE(g.m_peaks.size(), 1); // showing the open dialog keeps the peaks
        dialog->close();
        // Deletion can come after close() returns, so the test waits for the pointer to clear.
        QTRY_VERIFY(!dialog);
        // Closing clears the peaks and the widget's dialog pointer, after which a new dialog
        // opens.
        QVERIFY(g.m_peaks.isEmpty());
        QVERIFY(!g.peakDialog());
        QVERIFY(openPeakDialog(g));
    }

    // ------------------------------------------------------------ visible series

    void visibleSeriesTableOfSeparateSeries()
    {
        // Ten series with the default group size give eight channel columns; offset 2 makes the
        // rows read G 2 and G 3.
        MultiVectorGraphProbe g;
        g.m_groupLabel = "G";
        g.m_channelLabel = "C";
        g.m_groupOffset = 2;
        g.resizeData(10);
        g.setEnable(9, false);
        g.onSelectVisibles();
        QTableWidget *t = selectTable(g);
        QVERIFY(t);
        QCOMPARE(g.selectDialog()->windowTitle(), QString("Select Visible Items"));
        QVERIFY(g.selectDialog()->isVisible());
        QCOMPARE(t->rowCount(), 2);
        QCOMPARE(t->columnCount(), 8);
        QCOMPARE(t->verticalHeader()->defaultSectionSize(), 18);
        QVERIFY(!t->horizontalHeader()->isHidden());
        QVERIFY(!t->verticalHeader()->isHidden());
        QCOMPARE(headerTexts(t, Qt::Horizontal),
                 QStringList({ "C 0", "C 1", "C 2", "C 3", "C 4", "C 5", "C 6", "C 7" }));
        QCOMPARE(headerTexts(t, Qt::Vertical), QStringList({ "G 2", "G 3" }));
        for (int j = 0; j < 8; ++j) {
            QVERIFY(t->item(0, j));
            QVERIFY(t->item(0, j)->flags() & Qt::ItemIsUserCheckable);
            QVERIFY(t->item(0, j)->text().isEmpty());
            QCOMPARE(t->item(0, j)->checkState(), Qt::Checked);
            // The second row has items only in columns 0 and 1, for series 8 and 9.
            QCOMPARE(t->item(1, j) != nullptr, j < 2);
        }
        // Cell (1, 1) is series 9, disabled before the dialog opened.
        QCOMPARE(t->item(1, 1)->checkState(), Qt::Unchecked);

        // Apply takes the marks over and keeps the dialog open.
        t->item(0, 3)->setCheckState(Qt::Unchecked);
        t->item(1, 1)->setCheckState(Qt::Checked);
        clickApply(g);
        QVERIFY(!g.m_series[3].enabled);
        QVERIFY(g.m_series[9].enabled);
        QVERIFY(g.selectDialog()->isVisible());

        // A second request shows the same dialog.
        QWidget *first = g.selectDialog();
        g.onSelectVisibles();
        QCOMPARE(g.selectDialog(), first);
    }

    void visibleSeriesTableWithGroupsOfOne()
    {
        MultiVectorGraphProbe g;
        g.m_groupSize = 1;
        g.m_channelLabel = "C";
        g.m_groupLabel = "G";
        g.resizeData(3);
        g.onSelectVisibles();
        QTableWidget *t = selectTable(g);
        // With one series per group the table collapses to a single "C *" column and one row per
        // series.
        QCOMPARE(t->columnCount(), 1);
        QCOMPARE(t->rowCount(), 3);
        QCOMPARE(headerTexts(t, Qt::Horizontal), QStringList({ "C *" }));
        QCOMPARE(headerTexts(t, Qt::Vertical), QStringList({ "G 0", "G 1", "G 2" }));
    }

    void visibleGroupsTableHidesAGroupSum()
    {
        MultiVectorGraphProbe g;
        g.m_groupLabel = "G";
        g.m_channelLabel = "C";
        // Sixteen series of value 1 form two groups of eight, each group summing to 8.
        for (int s = 0; s < 16; ++s)
            g.setData(s, { 1 }, 1);
        g.setAddType(MultiVectorGraphWidget::AddGroup);
        g.resize(300, 200);
        g.init("x", "y", 1, 10, false, false);
        g.setMinMaxX(0, 1);
        g.setMinMaxY(0, 10);
        g.action("Connect Points")->toggle();

        g.onSelectVisibles();
        QTableWidget *t = selectTable(g);
        QCOMPARE(t->rowCount(), 2);
        QCOMPARE(t->columnCount(), 2);
        // The second column is a swatch: its items take no flags and are painted in the group's
        // default colour.
        QCOMPARE(headerTexts(t, Qt::Horizontal), QStringList({ "C *", "  " }));
        QCOMPARE(headerTexts(t, Qt::Vertical), QStringList({ "G 0", "G 1" }));
        for (int r = 0; r < 2; ++r) {
            QVERIFY(t->item(r, 0)->flags() & Qt::ItemIsUserCheckable);
            QCOMPARE(t->item(r, 1)->flags(), Qt::NoItemFlags);
            QCOMPARE(t->item(r, 1)->background(), QBrush(MultiVectorGraphWidget::defaultColors[r]));
        }

        g.render();
        const QRect P = g.m_graphRect;
        // The pixel sits mid-width at height 8 of the 0..10 range, where both group sums are
        // drawn.
        const int x = static_cast<int>(0.5 * (P.right() - P.left() + 1) + P.left());
        const int y = static_cast<int>(P.bottom() - 8 * (P.bottom() - P.top() + 1) / 10.0);
        // While both groups are visible this pixel shows group 1's colour.
        QCOMPARE(g.render().pixelColor(x, y), MultiVectorGraphWidget::defaultColors[1]);

        // Unchecking group 1 clears only its first series, 8; series 9 keeps its flag, yet the
        // group sum is no longer painted and group 0's colour shows through.
        t->item(1, 0)->setCheckState(Qt::Unchecked);
        clickApply(g);
        QVERIFY(!g.m_series[8].enabled);
        QVERIFY(g.m_series[9].enabled);
        QCOMPARE(g.render().pixelColor(x, y), MultiVectorGraphWidget::defaultColors[0]);
    }

    void visibleChannelsTable()
    {
        MultiVectorGraphProbe g;
        g.m_groupLabel = "G";
        g.m_channelLabel = "C";
        // Group size 4 with eight series gives four channel columns and a single "G *" row.
        g.m_groupSize = 4;
        g.resizeData(8);
        g.setAddType(MultiVectorGraphWidget::AddChannel);
        g.onSelectVisibles();
        QTableWidget *t = selectTable(g);
        QCOMPARE(t->rowCount(), 1);
        QCOMPARE(t->columnCount(), 4);
        QCOMPARE(headerTexts(t, Qt::Horizontal), QStringList({ "C 0", "C 1", "C 2", "C 3" }));
        QCOMPARE(headerTexts(t, Qt::Vertical), QStringList({ "G *" }));
        // Unchecking channel 1 clears series 1, the channel's first series; series 5, channel 1 of
        // the second group, keeps its flag.
        t->item(0, 1)->setCheckState(Qt::Unchecked);
        clickApply(g);
        QVERIFY(!g.m_series[1].enabled);
        QVERIFY(g.m_series[5].enabled);
    }

    void visibleChannelsTableWithFewerSeriesThanChannels()
    {
        MultiVectorGraphProbe g;
        g.resizeData(3);
        g.setAddType(MultiVectorGraphWidget::AddChannel);
        g.onSelectVisibles();
        QTableWidget *t = selectTable(g);
        // The column count stays at the default group size of 8, but only channels 0..2 get items.
        QCOMPARE(t->columnCount(), 8);
        QVERIFY(t->item(0, 2));
        QVERIFY(!t->item(0, 3));
        clickApply(g);
        // Applying does not grow the series list to the column count.
        QCOMPARE(g.m_series.size(), 3);
    }

    // ------------------------------------------------------------ CSV

    void csvBytes_data()
    {
        QTest::addColumn<int>("addType");
        QTest::addColumn<QList<double>>("index");
        QTest::addColumn<QList<int>>("hidden");
        QTest::addColumn<int>("groupSize");
        QTest::addColumn<QByteArray>("expected");

        const QList<double> none;
        const QList<double> two = { 5, 6 };
        // Group labels carry the offset 1 while channel labels don't; cells are printed with six
        // significant digits, so 1234567 becomes 1.23457e+06, and shorter series leave empty
        // cells.
        QTest::newRow("none") << 0 << none << QList<int> {} << 2
                              << QByteArray("G 1 - C 0,G 1 - C 1,G 2 - C 0,G 2 - C 1\n"
                                            "1,10,100,0.5\n2,20,200,1.23457e+06\n3,,300,\n");
        // The index takes the first column; past its two entries the third line starts with an
        // empty cell.
        QTest::newRow("none, index") << 0 << two << QList<int> {} << 2
                                     << QByteArray("X,G 1 - C 0,G 1 - C 1,G 2 - C 0,G 2 - C 1\n"
                                                   "5,1,10,100,0.5\n6,2,20,200,1.23457e+06\n,3,,300,\n");
        QTest::newRow("none, one hidden") << 0 << none << QList<int> { 1 } << 2
                                          << QByteArray("G 1 - C 0,G 2 - C 0,G 2 - C 1\n"
                                                        "1,100,0.5\n2,200,1.23457e+06\n3,300,\n");
        // Group sums: 1 + 10 = 11, 2 + 20 = 22, 3; 100 + 0.5 = 100.5, 200 + 1234567 = 1234767
        // shown as 1.23477e+06, and 300.
        QTest::newRow("group") << 1 << none << QList<int> {} << 2
                               << QByteArray("G 1,G 2\n11,100.5\n22,1.23477e+06\n3,300\n");
        QTest::newRow("group, index") << 1 << two << QList<int> {} << 2
                                      << QByteArray("X,G 1,G 2\n5,11,100.5\n6,22,1.23477e+06\n,3,300\n");
        QTest::newRow("group 1 hidden")
            << 1 << none << QList<int> { 2 } << 2 << QByteArray("G 1\n11\n22\n3\n");
        // Group size 4 puts all series in one group, and the header line is left out.
        QTest::newRow("single group: no header")
            << 1 << none << QList<int> {} << 4 << QByteArray("111.5\n1.23479e+06\n303\n");
        QTest::newRow("single group, index: no header")
            << 1 << two << QList<int> {} << 4 << QByteArray("5,111.5\n6,1.23479e+06\n,303\n");
        // Channel 0 sums series 0 and 2 (101, 202, 303); channel 1 sums series 1 and 3 (10.5,
        // 1234587 shown as 1.23459e+06), empty on the third line.
        QTest::newRow("channel") << 2 << none << QList<int> {} << 2
                                 << QByteArray("C 0,C 1\n101,10.5\n202,1.23459e+06\n303,\n");
        // The body ends after the three data lines, so index entries 7 and 8's successor are
        // dropped.
        QTest::newRow("channel, index longer than the data")
            << 2 << QList<double> { 0.1, 1234567, 7, 8 } << QList<int> {} << 2
            << QByteArray("X,C 0,C 1\n0.1,101,10.5\n1.23457e+06,202,1.23459e+06\n7,303,\n");
        // 1 + 10 + 100 + 0.5 = 111.5, 2 + 20 + 200 + 1234567 = 1234789 shown as 1.23479e+06, 3 +
        // 300 = 303.
        QTest::newRow("all") << 3 << none << QList<int> {} << 2
                             << QByteArray("All\n111.5\n1.23479e+06\n303\n");
        QTest::newRow("all, index") << 3 << two << QList<int> {} << 2
                                    << QByteArray("X,All\n5,111.5\n6,1.23479e+06\n,303\n");
        // Without series 1 the sums are 101.5, 1234769 shown as 1.23477e+06, and 303.
        QTest::newRow("all exports what is painted")
            << 3 << none << QList<int> { 1 } << 2 << QByteArray("All\n101.5\n1.23477e+06\n303\n");
        // With nothing visible only the header line is written.
        QTest::newRow("all, everything hidden")
            << 3 << none << QList<int> { 0, 1, 2, 3 } << 2 << QByteArray("All\n");
    }

    void csvBytes()
    {
        QFETCH(int, addType);
        QFETCH(QList<double>, index);
        QFETCH(QList<int>, hidden);
        QFETCH(int, groupSize);
        QFETCH(QByteArray, expected);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        MultiVectorGraphProbe g;
        fillCsvSeries(g);
        // Overrides the group size set by fillCsvSeries before the mode is applied.
        g.m_groupSize = groupSize;
        g.setManualIndex(index);
        for (int s : hidden)
            g.setEnable(s, false);
        g.setAddType(static_cast<AddType>(addType));

        const QString path = dir.filePath("out.csv");
        // Pre-answers the save dialog with this path, so triggering the action runs without user
        // input.
        graphtest::answerSaveDialog(path);
        g.action("Save CSV...")->trigger();
        QCOMPARE(readAll(path), expected);
        // A successful save remembers the file's folder, as an absolute path ending in a slash.
        QCOMPARE(getSaveDir(), QDir(dir.path()).absolutePath() + "/");
    }

    void csvBodyStopsAtTheFirstLineWithoutValues()
    {
        MultiVectorGraphProbe g;
        // An empty list yields an empty string.
        QCOMPARE(g.vector2Csv({}), QString());
        MultiVectorGraphWidget::Data a, b;
        a.values = { 0.1, 2 };
        b.values = { 3 };
        b.enabled = false;
        // Series b is disabled and left out, so the lines follow a's two values.
        QCOMPARE(g.vector2Csv({ a, b }), QString("0.1\n2\n"));
    }

    void cancelledCsvWritesNothing()
    {
        QTemporaryDir dir;
        MultiVectorGraphProbe g;
        fillCsvSeries(g);
        const QString before = getSaveDir();
        ModalAnswerer answerer;
        // An empty path stands for a cancelled dialog: no file, no message box and no change to
        // the remembered folder.
        graphtest::answerSaveDialog(QString());
        g.action("Save CSV...")->trigger();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(getSaveDir(), before);
        QVERIFY(!answerer.answered());
    }

    void csvThatCannotBeWrittenIsReported()
    {
        QTemporaryDir dir;
        MultiVectorGraphProbe g;
        fillCsvSeries(g);
        // A folder stands where the file should go.
        const QString path = dir.filePath("taken.csv");
        // Making a folder at the target path forces the write to fail.
        QVERIFY(QDir(dir.path()).mkdir("taken.csv"));
        const QString before = getSaveDir();
        ModalAnswerer answerer;
        // The callback arms the answerer to press OK on the next modal box, the failure message.
        graphtest::answerSaveDialog(path, [&answerer] { answerer.answerNext("OK"); });
        g.action("Save CSV...")->trigger();
        QVERIFY(answerer.answered());
        // The message box uses the application name as its title and names the full path.
        QCOMPARE(answerer.title(), QCoreApplication::applicationName());
        QCOMPARE(answerer.text(), QString("Save %1 failed.").arg(path));
        // A failed save keeps the remembered folder, and the folder in the file's place is left as
        // it was.
        QCOMPARE(getSaveDir(), before);
        QVERIFY(QFileInfo(path).isDir());
    }
};

VZ_TEST_MAIN(TestMultiVectorGraphWidgetCommands)
#include "tst_multivectorgraphwidgetcommands.moc"
