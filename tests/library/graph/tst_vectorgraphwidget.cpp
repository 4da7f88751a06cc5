// The single-series graph: scaling, drawing, the Gaussian overlay, its peak
// search and CSV export.
#include "graphimage.h"
#include "modalanswerer.h"
#include "multivectorgraphprobe.h" // dialog helpers
#include "peaksearchdialog.h"
#include "testmain.h"
#include "utils.h"
#include "vectorgraphwidget.h"

#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace {

// Widens access to protected state and slots of the graph and its XY base, so tests can set up and
// read ranges, data and peaks directly.
class VectorGraphProbe : public VectorGraphWidget
{
public:
    using VectorGraphWidget::m_data;
    using VectorGraphWidget::m_index;
    using VectorGraphWidget::m_maxValue;
    using VectorGraphWidget::m_peakDialogs;
    using VectorGraphWidget::m_peaks;
    using VectorGraphWidget::onAutoScaleX;
    using VectorGraphWidget::onAutoScaleY;
    using VectorGraphWidget::onPeakSearch;
    using XYGraphWidget::m_graphRect;
    using XYGraphWidget::m_initMaxX;
    using XYGraphWidget::m_initMaxY;
    using XYGraphWidget::m_initMinX;
    using XYGraphWidget::m_logScaleY;
    using XYGraphWidget::m_maxX;
    using XYGraphWidget::m_maxY;
    using XYGraphWidget::m_minX;
    using XYGraphWidget::m_minY;

    QImage render()
    {
        // Paints the widget into an image of its current size by calling paint with no event.
        return paintedImage(size(), [this](QPainter &p) { paint(p, nullptr); });
    }

    PeakSearchDialog *peakDialog()
    {
        // The open dialog is kept under this widget's pointer. value gives null when none is
        // stored, and qobject_cast gives null for any other type.
        return qobject_cast<PeakSearchDialog *>(m_peakDialogs.m_widgets.value(this, nullptr));
    }
};

// Rebuilds the graph's mapping from data units to pixels for a plot rect and the axis ranges.
struct Mapping
{
    QRect P;
    double minX, maxX, minY, maxY;
    double sx() const { return P.width() / (maxX - minX); }
    double sy() const { return P.height() / (maxY - minY); }
    // Sample i is drawn at the middle of its bin, hence the 0.5. With minX 0, maxX 50 and a
    // 400-pixel-wide rect, sx is 8 and sample 10 lands 84 pixels right of the left edge.
    int px(double i) const { return static_cast<int>((i + 0.5 - minX) * sx() + P.left()); }
    // Y grows upward from the bottom edge. With minY -1, maxY 10 and a 220-pixel-tall rect, sy is
    // 20 and the value 5 sits 120 pixels above the bottom.
    int py(double v) const { return static_cast<int>(P.bottom() - (v - minY) * sy()); }
};

// Sizes the widget, loads the data with X covering exactly one bin per sample and Y over the given
// range, and renders once before copying m_graphRect so the returned Mapping matches later
// renders.
Mapping setUp(VectorGraphProbe &g, const QList<double> &data, double minY, double maxY)
{
    g.resize(400, 300);
    g.init("x", "y", data.size(), maxY, false, false);
    g.setData(data);
    g.setMinMaxX(0, data.size());
    g.setMinMaxY(minY, maxY);
    g.render();
    return { g.m_graphRect, 0, static_cast<double>(data.size()), minY, maxY };
}

PeakSearch::Gaussian gaussian(double N, double center, double sigma, double offset)
{
    PeakSearch::Gaussian g;
    g.N = N;
    g.center = center;
    g.sigma = sigma;
    g.offset = offset;
    return g;
}

// Makes a Gaussian bump cut off at two sigma from the centre: centre 30 and sigma 4 give nonzero
// values at indices 22 to 38, with 80 at index 30 and zeros elsewhere.
QList<double> peakData(int n, double centre, double sigma, double height)
{
    QList<double> v(n, 0.0);
    for (int i = 0; i < n; ++i) {
        if (std::fabs(i - centre) <= 2 * sigma)
            v[i] = height * std::exp(-0.5 * (i - centre) * (i - centre) / (sigma * sigma));
    }
    return v;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

void search(PeakSearchDialog *dialog, const QString &threshold, const QString &width)
{
    dialog->findChild<QLineEdit *>("lineEditThreshold")->setText(threshold);
    dialog->findChild<QLineEdit *>("lineEditWidth")->setText(width);
    // click() runs the search at once, so results can be checked right after this returns.
    dialog->findChild<QPushButton *>("pushButtonSearch")->click();
}

} // namespace

class TestVectorGraphWidget : public QObject
{
    Q_OBJECT

private slots:
    void saveCsvEndsTheContextMenu()
    {
        VectorGraphProbe g;
        // Save CSV is the last context action, and the CSV tests trigger it by that position.
        QCOMPARE(g.actions().last()->text(), QString("Save CSV..."));
        QVERIFY(g.m_data.isEmpty());
        QCOMPARE(g.m_maxValue, 0.0);
    }

    void maxValueScalesYToATenthAbove()
    {
        VectorGraphProbe g;
        g.init("x", "y", 100, 10, true, true);
        // A max value of 90 gives a Y top of 100.
        g.setMaxValue(90);
        QCOMPARE(g.m_maxValue, 90.0);
        QCOMPARE(g.m_maxY, 100.0);
        g.initManualY(0, 42);
        g.setMaxValue(900);
        // Once Y has been set by hand, a new max value leaves the top at 42.
        QCOMPARE(g.m_maxY, 42.0);

        VectorGraphProbe log;
        log.init("x", "y", 100, 10, true, true);
        log.setMaxValue(350);
        log.setLogScaleY(true);
        QVERIFY(log.m_logScaleY);
        // On the log axis the max value 350 gives a top of 1000.
        QCOMPARE(log.m_maxY, 1000.0);
    }

    void nonFiniteMaxValueFallsBackToTheData()
    {
        VectorGraphProbe g;
        g.init("x", "y", 100, 10, true, true);
        g.setData({ 3, std::numeric_limits<double>::quiet_NaN(), 9 });
        // An infinite max falls back to the largest finite data value, 9, skipping the NaN, and Y
        // then tops out at 10.
        g.setMaxValue(std::numeric_limits<double>::infinity());
        QCOMPARE(g.m_maxValue, 9.0);
        QCOMPARE(g.m_maxY, 10.0);
    }

    void autoScaleXFollowsTheSeries()
    {
        VectorGraphProbe g;
        g.init("x", "y", 1023, 10, true, true);
        g.setData(QList<double>(230, 1.0));
        QCOMPARE(g.m_minX, 0.0);
        // 230 samples give an X range of 0 to 250.
        QCOMPARE(g.m_maxX, 250.0);

        VectorGraphProbe empty;
        empty.init("x", "y", 1023, 10, true, true);
        empty.setMinMaxX(5, 6);
        empty.onAutoScaleX(true);
        QCOMPARE(empty.m_minX, 0.0);
        // With no data, auto scale falls back to the size given to init, 1023.
        QCOMPARE(empty.m_maxX, 1023.0);

        VectorGraphProbe fixed;
        fixed.init("x", "y", 1023, 10, false, true);
        fixed.setData(QList<double>(230, 1.0));
        fixed.onAutoScaleX(true);
        // With init's fifth argument false, the same 230 samples scale to 1200.
        QCOMPARE(fixed.m_maxX, 1200.0);
    }

    void autoScaleYRestoresTheRange()
    {
        VectorGraphProbe g;
        g.init("x", "y", 10, 10, true, true);
        g.setMaxValue(45);
        g.setMinMaxY(1, 2);
        g.onAutoScaleY(true);
        QCOMPARE(g.m_minY, 0.0);
        // Auto scale discards the manual 1 to 2 and restores 0 to 50 from the max value 45.
        QCOMPARE(g.m_maxY, 50.0);
    }

    void runsOfZerosLeaveGaps()
    {
        VectorGraphProbe g;
        // For data 0,0,0,5,0,0 the line runs from sample 2 to sample 4 around the spike, while the
        // zeros at 0 and 1 and the trailing zero at 5 draw nothing along the zero row.
        const Mapping m = setUp(g, { 0, 0, 0, 5, 0, 0 }, -1, 10);
        const QImage image = g.render();
        const QColor white(Qt::white);
        for (int x = m.px(2); x <= m.px(4); ++x)
            QVERIFY2(columnHas(image, x, m.py(5), m.py(0), white), qPrintable(QString::number(x)));
        QCOMPARE(countInRow(image, m.py(0), m.P.left() + 1, m.px(2) - 1, white), 0);
        QCOMPARE(countInRow(image, m.py(0), m.px(4) + 1, m.P.right() - 1, white), 0);
    }

    void logAxisKeepsLowPointsOnTheBottomEdge()
    {
        VectorGraphProbe g;
        g.resize(400, 300);
        g.init("x", "y", 4, 100, false, false);
        g.setData({ 1.5, 1.8, 50, 60 });
        g.setMinMaxX(0, 4);
        g.setLogScaleY(true);
        g.setMinMaxY(1, 100);
        g.render();
        const QRect P = g.m_graphRect;
        const QImage image = g.render();
        // Four samples span the rect; the loop runs from the centre of sample 0 to that of sample
        // 1.
        const double sx = P.width() / 4.0;
        // Both low points sit on the bottom edge, so the line joining them runs
        // along it.
        for (int x = static_cast<int>(0.5 * sx + P.left()); x <= static_cast<int>(1.5 * sx + P.left()); ++x)
            QCOMPARE(image.pixelColor(x, P.bottom()), QColor(Qt::white));
    }

    // On a logarithmic Y axis the fitted curve is mapped through the axis like
    // the data: its top lies at log10 of the peak height, and it never shoots
    // up to the top edge.
    void logAxisMapsTheGaussianThroughTheAxis()
    {
        VectorGraphProbe g;
        g.resize(400, 300);
        g.init("x", "y", 50, 10000, false, false);
        g.setData(QList<double>(50, 1.0));
        g.setMinMaxX(0, 50);
        g.setLogScaleY(true);
        g.setMinMaxY(1, 10000);
        g.showPeak(gaussian(1000, 25, 2, 0));
        g.render();
        const QRect P = g.m_graphRect;
        const QImage image = g.render();
        // Y spans four decades, 1 to 10000, and a height of 1000 is three of them, so the top of
        // the curve sits three quarters of the way up. Two pixels of slack allow for rounding.
        const int peakRow = static_cast<int>(P.bottom() - 3.0 * P.height() / 4.0);
        const ColourExtent e = colourExtent(image, QColor(Qt::red), P);
        QVERIFY(e.inside);
        QVERIFY2(std::abs(e.top - peakRow) <= 2,
                 qPrintable(QString("top %1, peak %2").arg(e.top).arg(peakRow)));
    }

    void showPeakKeepsOnlyTheLastGaussian()
    {
        VectorGraphProbe g;
        const Mapping m = setUp(g, QList<double>(50, 0.0), -1, 10);
        g.showPeak(gaussian(6, 10, 2, 1));
        g.showPeak(gaussian(6, 35, 2, 1));
        // A second showPeak replaces the first instead of adding to it.
        QCOMPARE(g.m_peaks.size(), 1);
        QCOMPARE(g.m_peaks[0].center, 35.0);
        const QImage image = g.render();
        const QColor red(Qt::red);

        // The overlay's vertices, one per pixel column over centre +- 1.5 FWHM.
        const double k = m.P.width() / 50.0;
        // Half a bin in from the left edge, where sample 0's centre is drawn.
        const int x0 = static_cast<int>(m.P.left() + m.sx() * 0.5);
        // 1.5 FWHM either side of 35, with FWHM 2.35482 times sigma 2, is about 7.06 samples.
        const double from = 35 - 1.5 * 2.35482 * 2, to = 35 + 1.5 * 2.35482 * 2;
        QList<QPoint> vertices;
        for (int i = 0; from + i * (1 / k) < to; ++i) {
            const double x = from + i * (1 / k);
            // N 6 times exp(-(x-35)^2 / (2·sigma^2)), where 2·2^2 is 8, plus offset 1.
            const double G = 6 * std::exp(-(x - 35) * (x - 35) / 8) + 1;
            // G + 1 because minY is -1, matching py: bottom - (G + 1)·sy.
            vertices << QPoint(static_cast<int>((x - 0) * k + x0),
                               static_cast<int>(m.P.bottom() - (G + 1) * m.sy()));
        }
        QVERIFY(vertices.size() > 20);
        for (int i = 1; i + 1 < vertices.size(); ++i)
            QCOMPARE(image.pixelColor(vertices[i]), red);
        // No red at the first Gaussian's centre, nor one sample past the overlay's right end.
        QVERIFY(!columnHas(image, m.px(10), m.P.top() + 1, m.P.bottom() - 1, red));
        QVERIFY(!columnHas(image, static_cast<int>((to + 1) * k + x0), m.P.top() + 1, m.P.bottom() - 1, red));
    }

    void peakSearchShowsItsResults()
    {
        VectorGraphProbe g;
        const Mapping m = setUp(g, peakData(100, 30, 4, 80), -1, 100);
        g.setMaxValue(80);
        g.onPeakSearch();
        QPointer<PeakSearchDialog> dialog = g.peakDialog();
        QVERIFY(dialog);
        // A threshold of 25 percent and width 5 find the one bump near sample 30. The table gets
        // one row, and the red curve crosses column 30 between values 75 and 85, around the height
        // 80.
        search(dialog, "25", "5");
        QCOMPARE(g.m_peaks.size(), 1);
        QVERIFY(std::fabs(g.m_peaks[0].center - 30) < 0.5);
        QCOMPARE(dialog->findChild<QTableWidget *>("resultTableWidget")->rowCount(), 1);
        const QImage image = g.render();
        QVERIFY(columnHas(image, m.px(30), m.py(85), m.py(75), QColor(Qt::red)));

        // The search covers only the visible part.
        g.onAutoScaleX(false);
        g.setMinMaxX(50, 100);
        search(dialog, "25", "5");
        QVERIFY(g.m_peaks.isEmpty());
        QCOMPARE(dialog->findChild<QTableWidget *>("resultTableWidget")->rowCount(), 0);

        // A second request raises the same dialog.
        g.onPeakSearch();
        QCOMPARE(g.peakDialog(), dialog.data());
        dialog->close();
        // The closed dialog goes away only after events are processed, so QTRY_VERIFY waits for
        // the QPointer to turn null; after that the graph no longer lists it.
        QTRY_VERIFY(!dialog);
        QVERIFY(!g.peakDialog());
    }

    void peakSearchOnManualXGivesAxisUnits()
    {
        VectorGraphProbe g;
        g.init("x", "y", 100, 100, false, true);
        // 400 samples over an axis from 100 to 300 is half a unit per sample. The bump at sample
        // 50 is therefore reported at 100 + 50·0.5 = 125, and its sigma of 4 samples as 2 units.
        g.initManualX(100, 300);
        g.setData(peakData(400, 50, 4, 80));
        g.setMaxValue(80);
        g.onPeakSearch();
        search(g.peakDialog(), "25", "5");
        QCOMPARE(g.m_peaks.size(), 1);
        QVERIFY2(std::fabs(g.m_peaks[0].center - 125) < 0.1,
                 qPrintable(QString::number(g.m_peaks[0].center)));
        QVERIFY2(std::fabs(g.m_peaks[0].sigma - 2) < 0.1, qPrintable(QString::number(g.m_peaks[0].sigma)));
    }

    void csvBytes_data()
    {
        QTest::addColumn<QList<double>>("data");
        QTest::addColumn<QList<double>>("index");
        QTest::addColumn<QByteArray>("expected");
        // An index of the same length gives index,value lines. Values use six significant digits,
        // so 1234567 becomes 1.23457e+06.
        QTest::newRow("with index") << QList<double> { 0.1, 1234567 } << QList<double> { 5, 6.5 }
                                    << QByteArray("5,0.1\n6.5,1.23457e+06\n");
        // An index of another length is ignored, and only the values are written.
        QTest::newRow("index of another length")
            << QList<double> { 0.1, 1234567 } << QList<double> { 5 } << QByteArray("0.1\n1.23457e+06\n");
        QTest::newRow("no index") << QList<double> { 1e-12, -3 } << QList<double> {}
                                  << QByteArray("1e-12\n-3\n");
        QTest::newRow("empty series") << QList<double> {} << QList<double> {} << QByteArray("");
    }

    void csvBytes()
    {
        QFETCH(QList<double>, data);
        QFETCH(QList<double>, index);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        VectorGraphProbe g;
        g.setData(data);
        g.setIndex(index);
        const QString path = dir.filePath("cut.csv");
        // The save dialog opened by the action is answered with this path.
        graphtest::answerSaveDialog(path);
        g.actions().last()->trigger();
        QCOMPARE(readAll(path), expected);
        // After a save, the save directory becomes the chosen file's directory with a trailing
        // slash.
        QCOMPARE(getSaveDir(), QDir(dir.path()).absolutePath() + "/");
    }

    void csvThatCannotBeWrittenIsReported()
    {
        QTemporaryDir dir;
        VectorGraphProbe g;
        g.setData({ 1, 2 });
        const QString path = dir.filePath("taken.csv");
        // A directory under the target name means the file cannot be opened for writing.
        QVERIFY(QDir(dir.path()).mkdir("taken.csv"));
        const QString before = getSaveDir();
        ModalAnswerer answerer;
        // The callback arms the answerer for the error box that follows the save dialog.
        graphtest::answerSaveDialog(path, [&answerer] { answerer.answerNext("OK"); });
        g.actions().last()->trigger();
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.title(), QCoreApplication::applicationName());
        QCOMPARE(answerer.text(), QString("Save %1 failed.").arg(path));
        // A failed save leaves the save directory as it was.
        QCOMPARE(getSaveDir(), before);
    }

    // Values and overlays that are not numbers never hang painting: such a
    // value breaks the line, such an overlay is not drawn, and what is
    // finite is still drawn.
    void nonFiniteValuesNeverHangPainting()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        const QColor white(Qt::white);
        const QColor red(Qt::red);
        VectorGraphProbe g;
        // NaN, inf and -inf sit at samples 1, 2 and 5, so only samples 0, 3 and 4 are finite.
        const Mapping m = setUp(g, { 1, nan, inf, 2, 3, -inf }, -1, 4);
        // This Gaussian's sigma is NaN.
        g.showPeak(gaussian(1, 2, nan, 0));
        QImage image = g.render();
        // No line reaches into the gap the three values leave: columns
        // strictly between the first value and the fourth stay clear.
        for (int x = m.px(0) + 1; x < m.px(3); ++x)
            QVERIFY2(!columnHas(image, x, m.P.top() + 1, m.P.bottom() - 1, white),
                     qPrintable(QString::number(x)));
        // The finite neighbours 2 and 3 are joined.
        QVERIFY(columnHas(image, (m.px(3) + m.px(4)) / 2, m.py(3), m.py(2), white));
        // A Gaussian whose width is not a number draws nothing.
        for (int x = m.P.left() + 1; x < m.P.right(); ++x)
            QVERIFY(!columnHas(image, x, m.P.top() + 1, m.P.bottom() - 1, red));

        // A wide Gaussian seen over one unit at 1e15: flat at its height.
        g.showPeak(gaussian(1, 1e15, 1e6, 0));
        // One X unit at 1e15 against a sigma of 1e6 is nearly flat, so the curve sits at its
        // height N 1 with offset 0, checked within a pixel of py(1) ten pixels right of the
        // middle.
        g.setMinMaxX(1e15, 1e15 + 1);
        image = g.render();
        const int x0 = static_cast<int>(m.P.left() + m.P.width() * 0.5);
        QVERIFY(columnHas(image, x0 + 10, m.py(1) - 1, m.py(1) + 1, red));

        // Zero-width ranges on both axes; this render only has to return.
        g.setMinMaxX(0, 0);
        g.setMinMaxY(0, 0);
        g.render();
    }
};

VZ_TEST_MAIN(TestVectorGraphWidget)
#include "tst_vectorgraphwidget.moc"
