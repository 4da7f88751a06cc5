/*
 * Checks MultiSeriesPeakSearchDialog through its child widgets, found by object name. setPeaks
 * must fill a three-column table, and selecting a cell, pressing search and ticking the display
 * box must each emit their signal. setSeriesRange stores limits for each of eight series, and the
 * threshold and width inputs take on those limits only when that series is chosen in the combo
 * box. Each test builds its own dialog, whose unit string is shown in parentheses.
 */
#include "hist1dprobe.h"
#include "multiseriespeaksearchdialog.h"
#include "testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>

namespace {

// Builds a Gaussian with the given count, centre and sigma to feed setPeaks.
PeakSearch::Gaussian peak(double N, double center, double sigma)
{
    PeakSearch::Gaussian g;
    g.N = N;
    g.center = center;
    g.sigma = sigma;
    g.offset = 7.0; // never shown: the amplitude is the height above it
    return g;
}

} // namespace

using hist1dtest::child;

class TestMultiSeriesPeakSearchDialog : public QObject
{
    Q_OBJECT
private slots:
    void tableTexts_data();
    void tableTexts();
    void newPeaksReplaceTableWithoutSelectionSignal();
    void selectingACellSendsItsRow();
    void searchSendsChosenSeriesAndInputs();
    void seriesChoiceReRangesInputs();
    void widthMinimumStaysThreeForSeriesOfThreeOrMore();
    void rangeOutsideTheEightSeriesIsIgnored();
    void unitLabel_data();
    void unitLabel();
};

// Expected texts have one decimal. The FWHM column is 2·sqrt(2·ln 2)·sigma ≈ 2.3548·sigma, so
// sigma 4 gives 9.42 ("9.4"), sigma 0.5 gives 1.18 ("1.2") and sigma 100 gives 235.5.
void TestMultiSeriesPeakSearchDialog::tableTexts_data()
{
    QTest::addColumn<double>("N");
    QTest::addColumn<double>("center");
    QTest::addColumn<double>("sigma");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("fwhm of sigma 4") << 120.0 << 35.26 << 4.0 << QStringList { "35.3", "120.0", "9.4" };
    // Rounding to one decimal turns -1.96 into "-2.0" and 0.04 into "0.0".
    QTest::newRow("negative centre") << 0.04 << -1.96 << 0.5 << QStringList { "-2.0", "0.0", "1.2" };
    QTest::newRow("large") << 1.5e6 << 12345.67 << 100.0 << QStringList { "12345.7", "1500000.0", "235.5" };
}

void TestMultiSeriesPeakSearchDialog::tableTexts()
{
    QFETCH(double, N);
    QFETCH(double, center);
    QFETCH(double, sigma);
    QFETCH(QStringList, texts);

    MultiSeriesPeakSearchDialog d("Count");
    auto *table = child<QTableWidget>(d, "tableWidget");
    QCOMPARE(table->rowCount(), 0);
    // A dummy first peak puts the tested values in row 1, so rows must follow the list order.
    d.setPeaks({ peak(1, 1, 1), peak(N, center, sigma) });
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QString("Position"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QString("Amplitude"));
    QCOMPARE(table->horizontalHeaderItem(2)->text(), QString("FWHM"));
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(table->item(1, c)->text(), texts[c]);
        QCOMPARE(table->item(1, c)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    }
}

void TestMultiSeriesPeakSearchDialog::newPeaksReplaceTableWithoutSelectionSignal()
{
    MultiSeriesPeakSearchDialog d("Count");
    auto *table = child<QTableWidget>(d, "tableWidget");
    d.setPeaks({ peak(1, 1, 1), peak(2, 2, 2) });
    table->selectRow(1);
    QSignalSpy selected(&d, &MultiSeriesPeakSearchDialog::selectedPeakChanged);
    // Clearing the table while a row is selected must not emit selectedPeakChanged.
    d.setPeaks({});
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(selected.count(), 0);
}

void TestMultiSeriesPeakSearchDialog::selectingACellSendsItsRow()
{
    MultiSeriesPeakSearchDialog d("Count");
    auto *table = child<QTableWidget>(d, "tableWidget");
    d.setPeaks({ peak(1, 1, 1), peak(2, 2, 2), peak(3, 3, 3) });
    QSignalSpy selected(&d, &MultiSeriesPeakSearchDialog::selectedPeakChanged);
    table->setCurrentCell(2, 1);
    QCOMPARE(selected.count(), 1);
    // Only the row index, 2, is sent; the column is not.
    QCOMPARE(selected.last().at(0).toInt(), 2);
    // Every cell of a row is one selection: the whole row.
    QCOMPARE(table->selectedItems().size(), 3);
}

void TestMultiSeriesPeakSearchDialog::searchSendsChosenSeriesAndInputs()
{
    MultiSeriesPeakSearchDialog d("Count");
    // All eight series get the same range, so the values set below lie within the limits.
    for (int s = 0; s < 8; ++s)
        d.setSeriesRange(s, 0, 1000, 200);
    child<QComboBox>(d, "comboBox_series")->setCurrentIndex(6);
    child<QDoubleSpinBox>(d, "doubleSpinBox_threshold")->setValue(42.5);
    child<QSpinBox>(d, "spinBox_width")->setValue(9);
    QSignalSpy sent(&d, &MultiSeriesPeakSearchDialog::searchInfoSended);
    QSignalSpy points(&d, &MultiSeriesPeakSearchDialog::displayPointsToggled);
    QTest::mouseClick(child<QPushButton>(d, "pushButton_search"), Qt::LeftButton);
    QCOMPARE(sent.count(), 1);
    // searchInfoSended carries the series index, the threshold and the width, in that order.
    QCOMPARE(sent.last().at(0).toInt(), 6);
    QCOMPARE(sent.last().at(1).toDouble(), 42.5);
    QCOMPARE(sent.last().at(2).toInt(), 9);

    child<QCheckBox>(d, "checkBox_display")->setChecked(true);
    QCOMPARE(points.count(), 1);
    QCOMPARE(points.last().at(0).toBool(), true);
}

void TestMultiSeriesPeakSearchDialog::seriesChoiceReRangesInputs()
{
    MultiSeriesPeakSearchDialog d("Count");
    auto *threshold = child<QDoubleSpinBox>(d, "doubleSpinBox_threshold");
    auto *width = child<QSpinBox>(d, "spinBox_width");
    auto *series = child<QComboBox>(d, "comboBox_series");
    QSignalSpy sent(&d, &MultiSeriesPeakSearchDialog::searchInfoSended);

    d.setSeriesRange(0, 10, 500, 100);
    QCOMPARE(threshold->minimum(), 10.0);
    QCOMPARE(threshold->maximum(), 500.0);
    QCOMPARE(width->maximum(), 100);
    QCOMPARE(width->minimum(), 3);
    // 400 fits series 0 here and is clamped later.
    threshold->setValue(400);

    // Another series' limits are kept until that series is chosen.
    d.setSeriesRange(3, 0, 50, 20);
    QCOMPARE(threshold->maximum(), 500.0);
    series->setCurrentIndex(3);
    QCOMPARE(threshold->maximum(), 50.0);
    // Choosing series 3 clamps the threshold of 400 down to its maximum of 50, and no search is
    // emitted.
    QCOMPARE(threshold->value(), 50.0);
    QCOMPARE(width->maximum(), 20);
    QCOMPARE(width->value(), 15);
    QCOMPARE(sent.count(), 0);
}

// A series too short for the usual minimum width must not lower it for the
// series chosen after it.
void TestMultiSeriesPeakSearchDialog::widthMinimumStaysThreeForSeriesOfThreeOrMore()
{
    MultiSeriesPeakSearchDialog d("Count");
    auto *width = child<QSpinBox>(d, "spinBox_width");
    auto *series = child<QComboBox>(d, "comboBox_series");
    // Series 1 has 2 points and series 2 has none, so their width minimum falls below 3, while
    // series 3 has exactly 3.
    d.setSeriesRange(0, 0, 100, 101);
    d.setSeriesRange(1, 0, 5, 2);
    d.setSeriesRange(2, 0, 0, 0);
    d.setSeriesRange(3, 0, 9, 3);

    struct Step
    {
        int series;
        int minimum;
        int maximum;
    };
    // Each step gives a series and its expected width minimum and maximum; returning to series 0
    // must bring minimum 3 back.
    const Step steps[] = { { 1, 2, 2 }, { 0, 3, 101 }, { 2, 0, 0 }, { 3, 3, 3 }, { 1, 2, 2 }, { 0, 3, 101 } };
    for (const Step &s : steps) {
        series->setCurrentIndex(s.series);
        const QString at = QString("series %1").arg(s.series);
        QVERIFY2(width->minimum() == s.minimum,
                 qPrintable(at + QString(": minimum %1").arg(width->minimum())));
        QVERIFY2(width->maximum() == s.maximum,
                 qPrintable(at + QString(": maximum %1").arg(width->maximum())));
    }
    // The width typed for the long series is kept within its own range.
    width->setValue(1);
    QCOMPARE(width->value(), 3);
}

void TestMultiSeriesPeakSearchDialog::rangeOutsideTheEightSeriesIsIgnored()
{
    MultiSeriesPeakSearchDialog d("Count");
    auto *threshold = child<QDoubleSpinBox>(d, "doubleSpinBox_threshold");
    d.setSeriesRange(0, 1, 2, 50);
    // Indexes 8 and -1 lie outside the eight series and must leave series 0's limits in place.
    d.setSeriesRange(8, -100, 100, 5);
    d.setSeriesRange(-1, -100, 100, 5);
    QCOMPARE(threshold->minimum(), 1.0);
    QCOMPARE(threshold->maximum(), 2.0);
}

void TestMultiSeriesPeakSearchDialog::unitLabel_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("text");
    QTest::newRow("count") << "Count"
                           << "(Count)";
    QTest::newRow("voltage") << "Voltage[mV]"
                             << "(Voltage[mV])";
    // An empty unit still gets its parentheses.
    QTest::newRow("empty") << ""
                           << "()";
}

void TestMultiSeriesPeakSearchDialog::unitLabel()
{
    QFETCH(QString, unit);
    QFETCH(QString, text);
    MultiSeriesPeakSearchDialog d(unit);
    QCOMPARE(child<QLabel>(d, "label_unit")->text(), text);
    QCOMPARE(d.windowTitle(), QString("Peak Search"));
    // The title bar must carry no context-help button.
    QVERIFY(!(d.windowFlags() & Qt::WindowContextHelpButtonHint));
}

VZ_TEST_MAIN(TestMultiSeriesPeakSearchDialog)
#include "tst_multiseriespeaksearchdialog.moc"
