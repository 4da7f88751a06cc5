// The 1-D histogram graph: its own peak search in axis units, the rewired
// context actions, the peak dialog's life and the bin tool tip.
#include "graphimage.h"
#include "hist1dwidget.h"
#include "multiseriespeaksearchdialog.h"
#include "nextmodal.h"
#include "testmain.h"
#include "widgetactions.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolTip>

#include <cmath>

namespace {

// The graph with the members the window and the tests look at.
class Hist1DProbe : public Hist1DWidget
{
public:
    using DoubleBufferedWidget::m_dirty;
    using Hist1DWidget::m_lineStyles;
    using Hist1DWidget::m_peakSearchDialog;
    using Hist1DWidget::m_seriesLabels;
    using MultiVectorGraphWidget::m_displayPoints;
    using MultiVectorGraphWidget::m_peakDialogs;
    using MultiVectorGraphWidget::m_peaks;
    using MultiVectorGraphWidget::m_peakThreshold;
    using MultiVectorGraphWidget::m_selectedPeak;
    using XYGraphWidget::m_graphRect;

    QAction *action(const QString &text) const { return actionByText(this, text); }
};

// 101 bins of whole counts of a Gaussian centred on bin 50 with a sigma of
// 5 bins.
QList<double> gaussianBins(double height)
{
    QList<double> values;
    for (int k = 0; k <= 100; ++k)
        values << std::round(height * std::exp(-0.5 * (k - 50) * (k - 50) / 25.0));
    return values;
}

} // namespace

class TestHist1DWidget : public QObject
{
    Q_OBJECT
private slots:
    void peakCentreInAxisUnits();
    void peakSearchThroughTheDialog();
    void searchOfAMissingSeriesChangesNothing();
    void contextActions();
    void acceptingTheDialogClearsPeaksRejectingKeepsThem();
    void selectionRepaintsOnlyOnChange();
    void labelsAndStylesOutsideTheEightAreIgnored();
    void binToolTip();
    void thresholdLineWhileTheDialogHoldsPeaks();
    void peakOverlayOnALogarithmicAxis();
    void backgroundColourDialog();
};

void TestHist1DWidget::peakCentreInAxisUnits()
{
    // Counts of a Gaussian centred on bin 50 of 101, falling to zero on both
    // sides, so the fitted region is symmetric about the centre.
    Hist1DProbe g;
    g.setData(0, gaussianBins(1000), 1000);
    g.setInitXRange(100, 302);
    g.searchPeak(0, 100, 5);
    QCOMPARE(g.m_peaks.size(), 1);
    const PeakSearch::Gaussian inBins = g.m_peaks[0];
    QVERIFY2(std::fabs(inBins.center - 50) < 1e-3, qPrintable(QString::number(inBins.center)));

    // On the window's fixed axis a bin is 2 units wide from 100, and the
    // centre is reported at its bin's lower edge.
    g.initManualX(100, 302);
    g.searchPeak(0, 100, 5);
    QCOMPARE(g.m_peaks.size(), 1);
    QVERIFY2(std::fabs(g.m_peaks[0].center - 200) < 2e-3, qPrintable(QString::number(g.m_peaks[0].center)));
    QVERIFY(std::fabs(g.m_peaks[0].sigma - 2 * inBins.sigma) < 1e-9);
    QCOMPARE(g.m_peaks[0].N, inBins.N);
    QCOMPARE(g.m_peaks[0].start, inBins.start);
    QCOMPARE(g.m_peakThreshold, 100.0);
    QCOMPARE(g.m_selectedPeak, -1);
}

void TestHist1DWidget::peakSearchThroughTheDialog()
{
    Hist1DProbe g;
    g.setNameY("Count");
    g.setData(0, { 0, 1, 2 }, 2);
    g.setData(1, gaussianBins(500), 500);
    g.initManualX(-50, 152);
    g.action("Peak Search")->trigger();
    MultiSeriesPeakSearchDialog *d = g.m_peakSearchDialog;
    QVERIFY(d);
    QVERIFY(d->isVisible());
    QVERIFY(g.m_peakDialogs.m_widgets.isEmpty()); // not the library's own dialog

    d->findChild<QComboBox *>("comboBox_series")->setCurrentIndex(1);
    auto *threshold = d->findChild<QDoubleSpinBox *>("doubleSpinBox_threshold");
    QCOMPARE(threshold->maximum(), 500.0);
    QCOMPARE(d->findChild<QSpinBox *>("spinBox_width")->maximum(), 101);
    threshold->setValue(50);
    d->findChild<QSpinBox *>("spinBox_width")->setValue(5);
    QTest::mouseClick(d->findChild<QPushButton *>("pushButton_search"), Qt::LeftButton);

    auto *table = d->findChild<QTableWidget *>("tableWidget");
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), QString("50.0")); // -50 + 50 * 2
    // The amplitude and width are the fit's, in Y units and X units.
    const PeakSearch::Gaussian &p = g.m_peaks[0];
    QCOMPARE(table->item(0, 1)->text(), QString::number(p.N, 'f', 1));
    QCOMPARE(table->item(0, 2)->text(), QString::number(2.35482 * p.sigma, 'f', 1));

    // A search that finds nothing empties the table again.
    threshold->setValue(500);
    QTest::mouseClick(d->findChild<QPushButton *>("pushButton_search"), Qt::LeftButton);
    QCOMPARE(table->rowCount(), 0);
    QVERIFY(g.m_peaks.isEmpty());
}

void TestHist1DWidget::searchOfAMissingSeriesChangesNothing()
{
    Hist1DProbe g;
    g.setData(0, gaussianBins(10), 10);
    g.searchPeak(0, 1, 3);
    QCOMPARE(g.m_peaks.size(), 1);
    g.searchPeak(8, 1, 3);
    g.searchPeak(-1, 1, 3);
    QCOMPARE(g.m_peaks.size(), 1);
}

void TestHist1DWidget::contextActions()
{
    Hist1DProbe g;
    const QList<QAction *> list = g.actions();
    QCOMPARE(list.last()->text(), QString("Edit Background Color..."));
    QCOMPARE(std::count_if(list.cbegin(), list.cend(), [](QAction *a) { return a->text() == "Peak Search"; }),
             1);
    // The library's peak search is no longer reached: only this graph's.
    g.action("Peak Search")->trigger();
    QVERIFY(g.m_peakSearchDialog);
    QVERIFY(g.m_peakDialogs.m_widgets.isEmpty());
}

void TestHist1DWidget::acceptingTheDialogClearsPeaksRejectingKeepsThem()
{
    Hist1DProbe g;
    g.setData(0, gaussianBins(100), 100);
    g.showPeakSearchDialog();
    QPointer<MultiSeriesPeakSearchDialog> first = g.m_peakSearchDialog;
    g.searchPeak(0, 10, 3);
    g.displayPeakPoints(true);
    QCOMPARE(g.m_peaks.size(), 1);

    first->reject();
    QVERIFY(first->isHidden());
    QCOMPARE(g.m_peaks.size(), 1);
    QCOMPARE(g.m_peakSearchDialog, first.data());

    // A new dialog starts afresh.
    g.showPeakSearchDialog();
    QVERIFY(first.isNull());
    QVERIFY(g.m_peaks.isEmpty());
    QVERIFY(!g.m_displayPoints);

    QPointer<MultiSeriesPeakSearchDialog> second = g.m_peakSearchDialog;
    g.searchPeak(0, 10, 3);
    second->accept();
    QVERIFY(g.m_peaks.isEmpty());
    QVERIFY(!g.m_peakSearchDialog);
    QTRY_VERIFY(second.isNull());
}

void TestHist1DWidget::selectionRepaintsOnlyOnChange()
{
    Hist1DProbe g;
    g.m_dirty = false;
    g.peakSelected(-1);
    QVERIFY(!g.m_dirty);
    g.peakSelected(2);
    QVERIFY(g.m_dirty);
    QCOMPARE(g.m_selectedPeak, 2);
    g.m_dirty = false;
    g.displayPeakPoints(false);
    QVERIFY(g.m_dirty);
}

void TestHist1DWidget::labelsAndStylesOutsideTheEightAreIgnored()
{
    Hist1DProbe g;
    g.setSeriesLabel(8, "x");
    g.setSeriesLabel(-1, "x");
    g.setLineStyle(-1, Qt::DotLine);
    g.setLineStyle(8, Qt::DotLine);
    g.setSeriesLabel(7, "last");
    g.setLineStyle(0, Qt::DashLine);
    QCOMPARE(g.m_seriesLabels.size(), 8);
    QCOMPARE(g.m_lineStyles.size(), 8);
    QCOMPARE(g.m_seriesLabels[7], QString("last"));
    QCOMPARE(g.m_lineStyles[0], Qt::DashLine);
    QCOMPARE(g.m_lineStyles[1], Qt::NoPen);
}

void TestHist1DWidget::binToolTip()
{
    Hist1DProbe g;
    g.resize(400, 300);
    g.setNameX("Charge[pC]");
    for (int c = 0; c < 8; ++c)
        g.setSeriesLabel(c, QString("Ch. %1").arg(c));
    g.setData(0, { 1, 2, 3, 4 }, 4);
    g.setData(1, { 5, 6 }, 6);
    g.setEnable(2, false);
    g.setData(2, { 7, 8, 9, 10 }, 10);
    // Four bins of 10 from 0, in a bin range up to 50 and a view of -10 ... 60.
    g.initManualX(-10, 60);
    g.setInitXRange(0, 50);
    g.setBinWidth(10);
    g.initManualY(0, 10);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    const QRect r = g.m_graphRect;
    QVERIFY(r.width() > 100);

    // The pixel column of an X value, as the tool tip maps it back.
    auto column = [&](double x) {
        return r.left() + static_cast<int>((x + 10) / 70 * (r.width()) + 0.5);
    };
    const int y = r.center().y();

    auto hover = [&](int x, int yy) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, yy), g.mapToGlobal(QPointF(x, yy)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&g, &move);
        return QToolTip::text();
    };
    // Over a bin the tool tip names its centre, not the cursor's X.
    QCOMPARE(hover(column(23), y), QString("Charge[pC]: 25\nCh. 0: 3"));
    QCOMPARE(hover(column(5), y), QString("Charge[pC]: 5\nCh. 0: 1\nCh. 1: 5"));
    // Left of the first bin, and on the plot's border: none (a shown tip
    // fades out).
    hover(column(-5), y);
    QTRY_COMPARE(QToolTip::text(), QString());
    QVERIFY(!hover(column(15), y).isEmpty());
    hover(column(15), r.top());
    QTRY_COMPARE(QToolTip::text(), QString());
    // Right of the last bin the last values stand, at the cursor's X, up to
    // the end of the bin range.
    const double cursorX = (column(45) - r.left()) * 70.0 / r.width() - 10;
    QCOMPARE(hover(column(45), y), QString("Charge[pC]: %1\nCh. 0: 4").arg(QString::number(cursorX, 'g')));
    hover(column(55), y);
    QTRY_COMPARE(QToolTip::text(), QString());
}

void TestHist1DWidget::thresholdLineWhileTheDialogHoldsPeaks()
{
    Hist1DProbe g;
    g.resize(400, 300);
    g.setData(0, gaussianBins(1000), 1000);
    g.initManualX(0, 101);
    g.initManualY(0, 1250);
    g.enableAntiAliasing(false); // the overlay is drawn with the series' hint
    g.showPeakSearchDialog();
    QPointer<MultiSeriesPeakSearchDialog> d = g.m_peakSearchDialog;

    // The dashed line starts with a dash at the plot's left edge, on the
    // threshold's row.
    auto lineShown = [&g] {
        const QImage image = g.grab().toImage();
        const QRect r = g.m_graphRect;
        const double ky = (r.bottom() - r.top() + 1) / 1250.0;
        const int y = static_cast<int>(r.bottom() - 500 * ky);
        return image.pixelColor(r.left() + 1, y) == QColor(Qt::white);
    };
    g.searchPeak(0, 500, 3);
    QCOMPARE(g.m_peaks.size(), 1);
    QVERIFY(lineShown());
    d->reject();
    QVERIFY(lineShown());

    g.showPeakSearchDialog();
    d = g.m_peakSearchDialog;
    QVERIFY(!lineShown());
    g.searchPeak(0, 500, 3);
    QVERIFY(lineShown());
    g.searchPeak(0, 2000, 3); // finds nothing
    QVERIFY(!lineShown());
    g.searchPeak(0, 500, 3);
    d->accept();
    QVERIFY(!lineShown());
}

// On a logarithmic Y axis the threshold line and the fitted points sit where
// the axis puts their values, as the series themselves do.
void TestHist1DWidget::peakOverlayOnALogarithmicAxis()
{
    Hist1DProbe g;
    g.resize(400, 300);
    g.setData(0, gaussianBins(1000), 1000);
    g.initManualX(0, 101);
    g.setLogScaleY(true);
    g.initManualY(1, 10000); // four decades
    g.enableAntiAliasing(false);
    g.showPeakSearchDialog();
    g.searchPeak(0, 100, 3);
    QCOMPARE(g.m_peaks.size(), 1);
    const PeakSearch::Gaussian peak = g.m_peaks[0];

    const QImage curve = g.grab().toImage();
    const QRect P = expectedPlotRect(g, { "1", "10", "100", "1000", "10000" }, "101", false);
    QCOMPARE(g.m_graphRect, P);
    const double ky = (P.bottom() - P.top() + 1) / 4.0; // pixels per decade
    const double kx = (P.right() - P.left() + 1) / 101.0;
    auto row = [&](double v) {
        return static_cast<int>(P.bottom() - std::log10(v) * ky);
    };

    // The dashed line starts with a dash at the plot's left edge, half-way
    // up: 100 is two decades above 1.
    const int threshold = row(100);
    QCOMPARE(threshold, static_cast<int>(P.bottom() - 2 * ky));
    QCOMPARE(curve.pixelColor(P.left() + 1, threshold), QColor(Qt::white));
    // The fitted curve peaks at three decades (1000).
    const ColourExtent curveExtent = colourExtent(curve, Qt::white, P);
    QVERIFY(curveExtent.inside);
    QVERIFY2(std::abs(curveExtent.top - row(1000)) <= 2,
             qPrintable(QString("top %1, expected %2").arg(curveExtent.top).arg(row(1000))));

    g.displayPeakPoints(true);
    const QImage points = g.grab().toImage();
    QVERIFY(colourExtent(points, Qt::white, P).inside);
    QCOMPARE(points.pixelColor(P.left() + 1, threshold), QColor(Qt::white));
    // Each point is a 2 x 2 outline whose top-left corner lies one pixel
    // above and left of the value's place.
    int checked = 0;
    for (int k = 0; k < peak.values.size(); ++k) {
        const double v = peak.values[k];
        if (v < 1)
            continue;
        const int px = static_cast<int>((peak.start + k + 0.5) * kx + P.left());
        const int py = row(v);
        QVERIFY2(points.pixelColor(px - 1, py - 1) == QColor(Qt::white),
                 qPrintable(QString("value %1 of %2 at (%3, %4)").arg(k).arg(v).arg(px).arg(py)));
        ++checked;
    }
    QVERIFY(checked >= 10);
}

void TestHist1DWidget::backgroundColourDialog()
{
    const QColor before = XYGraphWidget::m_backGroundColor;
    Hist1DProbe g;
    QSignalSpy closed(&g, &Hist1DWidget::colorDialogClosed);

    QString title;
    onNextModal([&title](QWidget *w) {
        auto *dialog = qobject_cast<QColorDialog *>(w);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        dialog->setCurrentColor(QColor(10, 20, 30));
        dialog->accept();
    });
    g.action("Edit Background Color...")->trigger();
    QCOMPARE(title, QString("Background Color"));
    QCOMPARE(XYGraphWidget::m_backGroundColor, QColor(10, 20, 30));
    QCOMPARE(closed.count(), 1);

    onNextModal([](QWidget *w) {
        auto *dialog = qobject_cast<QColorDialog *>(w);
        QVERIFY(dialog);
        dialog->setCurrentColor(QColor(200, 0, 0));
        dialog->reject();
    });
    g.editBackgroundColor();
    QCOMPARE(XYGraphWidget::m_backGroundColor, QColor(10, 20, 30));
    QCOMPARE(closed.count(), 2);
    XYGraphWidget::m_backGroundColor = before;
}

VZ_TEST_MAIN(TestHist1DWidget)
#include "tst_hist1dwidget.moc"
