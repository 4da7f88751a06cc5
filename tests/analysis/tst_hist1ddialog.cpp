// The 1-D window: labels and unit prefixes, scaling of the series handed to
// the graph, out-of-range counts, automatic updating and the Series tab with
// its process-wide defaults.
#include "hist1dprobe.h"
#include "testmain.h"
#include "unitcoe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

#include <cmath>
#include <limits>

using namespace hist1dtest;

namespace {

// A window whose timer the tests may look at.
class Hist1DProbe : public Hist1DDialog
{
public:
    using Hist1DDialog::updateTimer;
};

// A NaN count stands for an out-of-range count that was not recorded; the boxes show it as "old
// format".
const double notRecorded = std::numeric_limits<double>::quiet_NaN();

QString countText(Hist1DDialog &d, const char *box)
{
    // Reads the text, not value(), so special text such as "old format" and the box's clamping are
    // both visible.
    return child<QDoubleSpinBox>(d, box)->text();
}

// The drawn colour of a horizontal series line on the row the value maps
// to, in a column between the X grid lines (which come every half tick).
QColor colourAt(const QImage &image, Hist1DWidget *g, double value)
{
    double minX = 0, maxX = 0;
    g->getMinMaxX(minX, maxX);
    // calcWidgetPointF maps a point in graph units to widget pixels; the pixel is read at the
    // truncated coordinates.
    const QPointF p = g->calcWidgetPointF(QPointF(minX + 0.3625 * (maxX - minX), value));
    return image.pixelColor(static_cast<int>(p.x()), static_cast<int>(p.y()));
}

} // namespace

class TestHist1DDialog : public QObject
{
    Q_OBJECT
private slots:
    // The series defaults are static and shared by every window in the process, so each test
    // starts from the initial ones.
    void init() { resetSeriesDefaults(); }
    // Leaves the defaults as they started for anything run after this test object.
    void cleanupTestCase() { resetSeriesDefaults(); }

    void axisLabels_data();
    void axisLabels();
    void prefixRescaling_data();
    void prefixRescaling();
    void prefixChangeResetsViewAndRescalesFromStoredValues();
    void withoutValuesTheYRangeIsEmptyUntilData();
    void liveUpdatesShowTheirOwnTallestBin();
    void unitCoefficients();
    void outOfRangeCounts_data();
    void outOfRangeCounts();
    void countsOfAnotherChannelAreStoredQuietly();
    void updateIntervalClamped_data();
    void updateIntervalClamped();
    void autoUpdatingSwitches();
    void graphTitleLeavesWindowTitle();

    void freshWindowStartsFromInitialDefaults();
    void seriesOptionsCarryOverToANewWindow();
    void oneChangeWritesTheWholeTabOfItsKind();
    void renderedWindowShowsEightSeriesInTheirColours();
};

void TestHist1DDialog::axisLabels_data()
{
    QTest::addColumn<bool>("yAxis");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("prefix");
    QTest::addColumn<QString>("label");
    // The label is the name followed by prefix and unit in brackets; with an empty unit and prefix
    // One the brackets are dropped, and micro is written as u.
    QTest::newRow("charge pC") << false << "Charge"
                               << "C" << int(UnitCoe::Pico) << "Charge[pC]";
    QTest::newRow("time ns") << false << "Time"
                             << "s" << int(UnitCoe::Nano) << "Time[ns]";
    QTest::newRow("voltage mV on y") << true << "Voltage"
                                     << "V" << int(UnitCoe::Milli) << "Voltage[mV]";
    QTest::newRow("count bare") << true << "Count"
                                << "" << int(UnitCoe::One) << "Count";
    QTest::newRow("prefix without unit") << true << "Count"
                                         << "" << int(UnitCoe::Milli) << "Count[m]";
    QTest::newRow("unit without prefix") << false << "Voltage"
                                         << "V" << int(UnitCoe::One) << "Voltage[V]";
    QTest::newRow("giga") << false << "Rate"
                          << "Hz" << int(UnitCoe::Giga) << "Rate[GHz]";
    QTest::newRow("micro") << true << "Time"
                           << "s" << int(UnitCoe::Micro) << "Time[us]";
}

void TestHist1DDialog::axisLabels()
{
    QFETCH(bool, yAxis);
    QFETCH(QString, name);
    QFETCH(QString, unit);
    QFETCH(int, prefix);
    QFETCH(QString, label);

    Hist1DDialog d;
    if (yAxis) {
        d.setYName(name);
        d.setYUnit(unit);
        d.setYUnitPrefix(prefix);
        QCOMPARE(graph(d)->getNameY(), label);
    } else {
        d.setXName(name);
        d.setXUnit(unit);
        d.setXUnitPrefix(prefix);
        QCOMPARE(graph(d)->getNameX(), label);
    }
}

void TestHist1DDialog::prefixRescaling_data()
{
    QTest::addColumn<int>("xPrefix");
    QTest::addColumn<int>("yPrefix");
    QTest::addColumn<double>("minX");
    QTest::addColumn<double>("maxX");
    QTest::addColumn<double>("value");

    // Binning 0 ... 2e-10 in bins of 1e-12, values 2 and 5.
    QTest::newRow("pico, one") << int(UnitCoe::Pico) << int(UnitCoe::One) << 0.0 << 200.0 << 1.0;
    // minX and maxX are the binning divided by the X coefficient, e.g. 2e-10 / 1e-9 = 0.2; value
    // is the Y coefficient that divides the series.
    QTest::newRow("nano, one") << int(UnitCoe::Nano) << int(UnitCoe::One) << 0.0 << 0.2 << 1.0;
    // With prefix One the range stays in SI, and milli turns 2 and 5 into 2000 and 5000.
    QTest::newRow("one, milli") << int(UnitCoe::One) << int(UnitCoe::Milli) << 0.0 << 2e-10 << 1e-3;
    QTest::newRow("pico, kilo") << int(UnitCoe::Pico) << int(UnitCoe::Kilo) << 0.0 << 200.0 << 1e3;
}

void TestHist1DDialog::prefixRescaling()
{
    QFETCH(int, xPrefix);
    QFETCH(int, yPrefix);
    QFETCH(double, minX);
    QFETCH(double, maxX);
    QFETCH(double, value);

    Hist1DDialog d;
    d.setXUnitPrefix(xPrefix);
    d.setYUnitPrefix(yPrefix);
    // Channel 1's single 4 lies between 2 and 5, so the Y range comes out as channel 0's extremes.
    d.setSeriesData(0, { 2, 5 });
    d.setSeriesData(1, { 4 });
    // The binning is set after the data; updateSeriesData then hands both to the graph.
    d.setBinning(0, 2e-10, 1e-12);
    d.updateSeriesData();

    double lo = 0, hi = 0;
    graph(d)->getInitMinMaxX(lo, hi);
    QCOMPARE(lo, minX);
    QCOMPARE(hi, maxX);
    QList<double> shown;
    QVERIFY(graph(d)->getData(0, shown));
    QCOMPARE(shown, QList<double>({ 2 / value, 5 / value }));
    graph(d)->getInitMinMaxY(lo, hi);
    QCOMPARE(lo, 2 / value);
    QCOMPARE(hi, 5 / value);
}

void TestHist1DDialog::prefixChangeResetsViewAndRescalesFromStoredValues()
{
    Hist1DDialog d;
    d.setXUnitPrefix(UnitCoe::Nano);
    d.setYUnitPrefix(UnitCoe::One);
    d.setYUnit("");
    d.setSeriesData(0, { 3, 6 });
    d.setBinning(1e-9, 5e-9, 2e-9);
    d.updateSeriesData();
    // resetRanges sets the view to the data range, which the prefix change must then reset again.
    d.resetRanges();

    // Through the boxes, as the user does: label, values and view follow.
    child<QComboBox>(d, "comboBox_xUnitCoe")->setCurrentIndex(UnitCoe::Pico);
    // The X range 1e-9 to 5e-9 s is 1000 to 5000 in ps; Y is untouched, so the values stay 3 and
    // 6.
    double lo = 0, hi = 0;
    graph(d)->getMinMaxX(lo, hi);
    QCOMPARE(lo, 1000.0);
    QCOMPARE(hi, 5000.0);
    QList<double> shown;
    graph(d)->getData(0, shown);
    QCOMPARE(shown, QList<double>({ 3, 6 }));

    // Two Y prefixes in a row divide the stored values, not the shown ones.
    child<QComboBox>(d, "comboBox_yUnitCoe")->setCurrentIndex(UnitCoe::Milli);
    child<QComboBox>(d, "comboBox_yUnitCoe")->setCurrentIndex(UnitCoe::Kilo);
    graph(d)->getData(0, shown);
    // Kilo on the stored 3 and 6 gives 3e-3 and 6e-3; dividing the milli values 3000 and 6000
    // instead would give 3 and 6.
    QCOMPARE(shown, QList<double>({ 3e-3, 6e-3 }));
    graph(d)->getMinMaxY(lo, hi);
    QCOMPARE(lo, 3e-3);
    QCOMPARE(hi, 6e-3);
    // No Y name was set and the unit is empty, so the label is the prefix alone.
    QCOMPARE(graph(d)->getNameY(), QString("[K]"));
}

void TestHist1DDialog::withoutValuesTheYRangeIsEmptyUntilData()
{
    Hist1DDialog d;
    d.setYUnitPrefix(UnitCoe::One);
    d.updateSeriesData();
    double lo = 0, hi = 0;
    graph(d)->getInitMinMaxY(lo, hi);
    // With no series the Y range is left inverted, from the largest double down to its negative.
    QCOMPARE(lo, std::numeric_limits<double>::max());
    QCOMPARE(hi, -std::numeric_limits<double>::max());
    // Shown in that state, the window still draws (an empty plot).
    d.resetRanges();
    d.resize(777, 520);
    // grab renders the widget, so drawing with the inverted range is exercised.
    QVERIFY(!graph(d)->grab().isNull());
    d.setSeriesData(2, { 1, 9 });
    d.updateSeriesData();
    graph(d)->getInitMinMaxY(lo, hi);
    // Data on any channel, here channel 2, replaces the inverted range with 1 to 9.
    QCOMPARE(lo, 1.0);
    QCOMPARE(hi, 9.0);
}

// A live window is shown once (which fixes its view to the data range) and
// then refreshed by the analyser, update after update, with auto-scaling on:
// each update's view must reach that update's own tallest bin.
void TestHist1DDialog::liveUpdatesShowTheirOwnTallestBin()
{
    Hist1DDialog d;
    d.setXUnitPrefix(UnitCoe::Pico);
    d.setYUnitPrefix(UnitCoe::One);
    d.setBinning(0, 10e-12, 1e-12);
    d.updateSeriesData();
    d.resetRanges();

    for (int update = 1; update <= 4; ++update) {
        const double tallest = 100.0 * update;
        // In the analyser's order; the tallest bin moves from channel to
        // channel.
        for (int c = 0; c < 8; ++c) {
            QList<double> bins(10, 0.0);
            // Update 1 puts 100 in channel 1, update 2 puts 200 in channel 3, and so on up to 400
            // in channel 7; every other channel gets a quarter of that.
            bins[c] = c == 2 * update - 1 ? tallest : tallest / 4;
            d.setSeriesData(c, bins);
            d.setOutOfRange(c, 0, 0);
        }
        // The same binning is handed over again on every update.
        d.setBinning(0, 10e-12, 1e-12);
        d.updateSeriesData();
        // grab paints the graph, so the check sees the view that each update leaves after drawing.
        graph(d)->grab();

        double lo = 0, hi = 0;
        graph(d)->getMinMaxY(lo, hi);
        // The view must reach from at most 0 to at least this update's tallest bin, not stay at
        // the range fixed when the window was shown.
        QVERIFY2(lo <= 0 && hi >= tallest,
                 qPrintable(QString("update %1 with tallest bin %2 shows %3 ... %4")
                                .arg(update)
                                .arg(tallest)
                                .arg(lo)
                                .arg(hi)));
    }
}

void TestHist1DDialog::unitCoefficients()
{
    Hist1DDialog d;
    // Index order runs from giga down to pico, the same order as the two prefix boxes below; index
    // 3 is One.
    const QList<double> expected = { 1e9, 1e6, 1e3, 1, 1e-3, 1e-6, 1e-9, 1e-12 };
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(d.unitCoefficient(i), expected[i]);
    // Indices outside 0 to 7 give 0 rather than a factor.
    QCOMPARE(d.unitCoefficient(-1), 0.0);
    QCOMPARE(d.unitCoefficient(8), 0.0);
    // The One entry shows two spaces where a prefix letter would be.
    const QStringList items
        = { "G (e+9)", "M (e+6)", "K (e+3)", "  (e+0)", "m (e-3)", "u (e-6)", "n (e-9)", "p (e-12)" };
    for (const char *box : { "comboBox_xUnitCoe", "comboBox_yUnitCoe" }) {
        auto *combo = child<QComboBox>(d, box);
        QCOMPARE(combo->count(), items.size());
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(combo->itemText(i), items[i]);
    }
}

void TestHist1DDialog::outOfRangeCounts_data()
{
    QTest::addColumn<double>("under");
    QTest::addColumn<double>("over");
    QTest::addColumn<QString>("underText");
    QTest::addColumn<QString>("overText");
    QTest::newRow("zero") << 0.0 << 0.0 << "0"
                          << "0";
    QTest::newRow("counts") << 12.0 << 3.0 << "12"
                            << "3";
    QTest::newRow("under not recorded") << notRecorded << 5.0 << "old format"
                                        << "5";
    QTest::newRow("over not recorded") << 7.0 << notRecorded << "7"
                                       << "old format";
    // 1e12 is above what the box holds and is shown at its maximum 9999999999; a count equal to
    // the maximum is shown as it is.
    QTest::newRow("beyond the box") << 1e12 << 9999999999.0 << "9999999999"
                                    << "9999999999";
}

void TestHist1DDialog::outOfRangeCounts()
{
    QFETCH(double, under);
    QFETCH(double, over);
    QFETCH(QString, underText);
    QFETCH(QString, overText);

    Hist1DDialog d;
    // A new window shows 0 for channel 0.
    QCOMPARE(countText(d, "doubleSpinBox_min"), QString("0"));
    d.setOutOfRange(0, under, over);
    QCOMPARE(countText(d, "doubleSpinBox_min"), underText);
    QCOMPARE(countText(d, "doubleSpinBox_max"), overText);
}

void TestHist1DDialog::countsOfAnotherChannelAreStoredQuietly()
{
    Hist1DDialog d;
    d.setOutOfRange(0, 1, 2);
    // Counts for channel 5 are stored but not shown while channel 0 is selected; channels 8 and -1
    // do not exist and leave every box as it was.
    d.setOutOfRange(5, notRecorded, 8);
    d.setOutOfRange(8, 100, 100);
    d.setOutOfRange(-1, 100, 100);
    QCOMPARE(countText(d, "doubleSpinBox_min"), QString("1"));
    QCOMPARE(countText(d, "doubleSpinBox_max"), QString("2"));

    auto *channel = child<QComboBox>(d, "comboBox_outOfRange");
    QCOMPARE(channel->count(), 8);
    QCOMPARE(channel->itemText(7), QString("Ch. 7"));
    // Selecting channel 5 brings up its stored counts, NaN shown as old format; channel 7 never
    // got counts and shows 0.
    channel->setCurrentIndex(5);
    QCOMPARE(countText(d, "doubleSpinBox_min"), QString("old format"));
    QCOMPARE(countText(d, "doubleSpinBox_max"), QString("8"));
    channel->setCurrentIndex(7);
    QCOMPARE(countText(d, "doubleSpinBox_min"), QString("0"));
    QCOMPARE(countText(d, "doubleSpinBox_max"), QString("0"));
}

void TestHist1DDialog::updateIntervalClamped_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("interval");
    // Requests are clamped to 100 ... 10000 ms, and spin box and timer agree in every row.
    QTest::newRow("below") << 50 << 100;
    QTest::newRow("lowest") << 100 << 100;
    QTest::newRow("inside") << 2500 << 2500;
    QTest::newRow("highest") << 10000 << 10000;
    QTest::newRow("above") << 20000 << 10000;
}

void TestHist1DDialog::updateIntervalClamped()
{
    QFETCH(int, asked);
    QFETCH(int, interval);
    Hist1DProbe d;
    // A new window's timer interval is 1000 ms before any request.
    QCOMPARE(d.updateTimer.interval(), 1000);
    d.setAutoUpdateInterval(asked);
    QCOMPARE(child<QSpinBox>(d, "spinBox_updatingInterval")->value(), interval);
    QCOMPARE(d.updateTimer.interval(), interval);
}

void TestHist1DDialog::autoUpdatingSwitches()
{
    Hist1DProbe d;
    auto *box = child<QCheckBox>(d, "checkBox_autoUpdating");
    auto *interval = child<QSpinBox>(d, "spinBox_updatingInterval");
    QVERIFY(!d.updateTimer.isActive());
    // Turning auto-updating on checks the box and starts the timer.
    d.enableAutoUpdating(true);
    QVERIFY(box->isChecked());
    QVERIFY(d.updateTimer.isActive());
    // Turning it off unchecks the box, disables it and the interval box, and stops the timer.
    d.enableAutoUpdating(false);
    QVERIFY(!box->isChecked());
    QVERIFY(!box->isEnabled());
    QVERIFY(!interval->isEnabled());
    QVERIFY(!d.updateTimer.isActive());

    // The suffixes are put on when the window is shown.
    QCOMPARE(interval->suffix(), QString());
    d.show();
    QCOMPARE(interval->suffix(), QString(" ms"));
    QCOMPARE(child<QSpinBox>(d, "spinBox_lineOpacity")->suffix(), QString(" %"));
}

void TestHist1DDialog::graphTitleLeavesWindowTitle()
{
    Hist1DDialog d;
    QCOMPARE(d.windowTitle(), QString("Dialog"));
    // Editing the graph title in its line edit does not touch the window title.
    child<QLineEdit>(d, "lineEdit_graphTitle")->setText("Run 12");
    QCOMPARE(d.windowTitle(), QString("Dialog"));
    // setTitle writes both the window title and the graph title box.
    d.setTitle("Charge Histogram");
    QCOMPARE(d.windowTitle(), QString("Charge Histogram"));
    QCOMPARE(child<QLineEdit>(d, "lineEdit_graphTitle")->text(), QString("Charge Histogram"));
}

void TestHist1DDialog::freshWindowStartsFromInitialDefaults()
{
    Hist1DDialog d;
    // Each channel starts shown, titled Ch. n, in colour n and with a solid line.
    for (int c = 0; c < 8; ++c) {
        const QByteArray n = QByteArray::number(c);
        QVERIFY(child<QRadioButton>(d, "radioButton_showCh" + n)->isChecked());
        QVERIFY(!child<QRadioButton>(d, "radioButton_hideCh" + n)->isChecked());
        QCOMPARE(child<QLineEdit>(d, "lineEdit_title_" + n)->text(), QString("Ch. %1").arg(c));
        QCOMPARE(child<QComboBox>(d, "comboBox_color_" + n)->currentIndex(), c);
        QCOMPARE(child<QComboBox>(d, "comboBox_style_" + n)->currentText(), QString("Solid"));
    }
    // The colour list has 19 entries, the last one Dark Gray; the fifth style is Dash Dot Dot.
    QCOMPARE(child<QComboBox>(d, "comboBox_color_0")->count(), 19);
    QCOMPARE(child<QComboBox>(d, "comboBox_color_0")->itemText(18), QString("Dark Gray"));
    QCOMPARE(child<QComboBox>(d, "comboBox_style_0")->itemText(4), QString("Dash Dot Dot"));
    // Line width starts at 1.0, in steps of 0.01 between 0.01 and 5 with two decimals; opacity
    // starts at 100 within 0 ... 100.
    auto *width = child<QDoubleSpinBox>(d, "doubleSpinBox_lineWidth");
    QCOMPARE(width->value(), 1.0);
    QCOMPARE(width->minimum(), 0.01);
    QCOMPARE(width->maximum(), 5.0);
    QCOMPARE(width->singleStep(), 0.01);
    QCOMPARE(width->decimals(), 2);
    auto *opacity = child<QSpinBox>(d, "spinBox_lineOpacity");
    QCOMPARE(opacity->value(), 100);
    QCOMPARE(opacity->minimum(), 0);
    QCOMPARE(opacity->maximum(), 100);
    QVERIFY(child<QCheckBox>(d, "checkBox_antialiasing")->isChecked());
    // The title bar carries no context help button.
    QVERIFY(!(d.windowFlags() & Qt::WindowContextHelpButtonHint));
}

void TestHist1DDialog::seriesOptionsCarryOverToANewWindow()
{
    Hist1DDialog first;
    // Each change in the first window is written to the static defaults at once.
    child<QRadioButton>(first, "radioButton_hideCh3")->setChecked(true);
    child<QLineEdit>(first, "lineEdit_title_1")->setText("Left");
    child<QComboBox>(first, "comboBox_color_5")->setCurrentIndex(9); // Orange
    child<QComboBox>(first, "comboBox_style_2")->setCurrentIndex(4); // Dash Dot Dot
    child<QDoubleSpinBox>(first, "doubleSpinBox_lineWidth")->setValue(2.5);
    child<QSpinBox>(first, "spinBox_lineOpacity")->setValue(40);
    child<QCheckBox>(first, "checkBox_antialiasing")->setChecked(false);
    // The style static holds 5 for the combo's index 4, so it does not store combo indices; colour
    // index 9, Orange, is stored as the colour 0xff9900.
    QCOMPARE(Hist1DDialog::defaultSeriesStyle[2], 5);
    QCOMPARE(Hist1DDialog::defaultSeriesColor[5], QColor(0xff, 0x99, 0x00));

    Hist1DDialog second;
    // A window created afterwards reads all of those defaults when it is built.
    QVERIFY(child<QRadioButton>(second, "radioButton_hideCh3")->isChecked());
    QVERIFY(!child<QRadioButton>(second, "radioButton_showCh3")->isChecked());
    QVERIFY(child<QRadioButton>(second, "radioButton_showCh4")->isChecked());
    QCOMPARE(child<QLineEdit>(second, "lineEdit_title_1")->text(), QString("Left"));
    QCOMPARE(child<QComboBox>(second, "comboBox_color_5")->currentText(), QString("Orange"));
    QCOMPARE(child<QComboBox>(second, "comboBox_style_2")->currentIndex(), 4);
    QCOMPARE(child<QDoubleSpinBox>(second, "doubleSpinBox_lineWidth")->value(), 2.5);
    QCOMPARE(child<QSpinBox>(second, "spinBox_lineOpacity")->value(), 40);
    QVERIFY(!child<QCheckBox>(second, "checkBox_antialiasing")->isChecked());

    // Open windows are not told of later changes elsewhere.
    child<QRadioButton>(first, "radioButton_showCh3")->setChecked(true);
    // The second window keeps channel 3 hidden, although the first has shown it again and set the
    // default back.
    QVERIFY(child<QRadioButton>(second, "radioButton_hideCh3")->isChecked());
    QVERIFY(Hist1DDialog::defaultSeriesVisible[3]);
}

void TestHist1DDialog::oneChangeWritesTheWholeTabOfItsKind()
{
    Hist1DDialog d;
    // Another window's choice, made after this one was opened.
    Hist1DDialog::defaultSeriesColor[2] = QColor(Qt::darkRed);
    // Both statics are changed behind d's back, as another window would change them.
    Hist1DDialog::defaultSeriesLabel[6] = "elsewhere";
    // Changing one colour writes all eight colours from d's tab: [5] becomes dark green for index
    // 13 and [2] goes back to d's blue, while the labels stay untouched.
    child<QComboBox>(d, "comboBox_color_5")->setCurrentIndex(13);
    QCOMPARE(Hist1DDialog::defaultSeriesColor[5], QColor(Qt::darkGreen));
    QCOMPARE(Hist1DDialog::defaultSeriesColor[2], QColor(Qt::blue));
    QCOMPARE(Hist1DDialog::defaultSeriesLabel[6], QString("elsewhere"));
    // A label change writes all eight labels, so "elsewhere" gives way to d's Ch. 6.
    child<QLineEdit>(d, "lineEdit_title_0")->setText("A");
    QCOMPARE(Hist1DDialog::defaultSeriesLabel[6], QString("Ch. 6"));
}

void TestHist1DDialog::renderedWindowShowsEightSeriesInTheirColours()
{
    Hist1DDialog d;
    d.resize(777, 520);
    // Whole pixels only, so each line has exactly its colour.
    child<QCheckBox>(d, "checkBox_antialiasing")->setChecked(false);
    // Channel 6 becomes Purple, index 10, so one series is checked in a colour other than its
    // initial one.
    child<QComboBox>(d, "comboBox_color_6")->setCurrentIndex(10); // Purple
    // Flat lines at levels off the grid lines (every 5 units from 0 to 100),
    // so a missing line shows the bare background; the first and last bins
    // of channel 7 stretch the range to 0 ... 100.
    QList<double> levels;
    for (int c = 0; c < 8; ++c) {
        // Levels 12, 22, ... 82, each between grid lines that lie five units apart.
        levels << 12.0 + 10.0 * c;
        QList<double> values(20, levels[c]);
        // Channel 7 starts at 0 and ends at 100 to set the Y range; at the sampled column it is
        // still at 82.
        if (c == 7) {
            values.first() = 0;
            values.last() = 100;
        }
        d.setSeriesData(c, values);
    }
    // Twenty bins of 1 ns, shown as 0 to 20 ns.
    d.setBinning(0, 20e-9, 1e-9);
    d.setXUnitPrefix(UnitCoe::Nano);
    d.setYUnitPrefix(UnitCoe::One);
    d.updateSeriesData();
    d.resetRanges();
    d.show();
    // Waits until the window is on screen so that the grab shows a laid-out graph.
    QVERIFY(QTest::qWaitForWindowExposed(&d));

    // The initial colours in channel order, except channel 6, which is now Purple 0x990066.
    const QList<QColor> expected
        = { Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta, Qt::yellow, QColor(0x99, 0x00, 0x66),
            Qt::gray };
    const QImage image = graph(d)->grab().toImage();
    for (int c = 0; c < 8; ++c)
        QCOMPARE(colourAt(image, graph(d), levels[c]), expected[c]);

    // A hidden series is not drawn; fully transparent ones leave only the
    // plot's own background.
    child<QRadioButton>(d, "radioButton_hideCh7")->setChecked(true);
    // Hiding channel 7 leaves the background at its level, while channel 6 is still drawn.
    const QImage hidden = graph(d)->grab().toImage();
    QCOMPARE(colourAt(hidden, graph(d), levels[7]), XYGraphWidget::m_backGroundColor);
    QCOMPARE(colourAt(hidden, graph(d), levels[6]), expected[6]);
    // Opacity 0 applies to every series, so none of the eight levels shows a line.
    child<QSpinBox>(d, "spinBox_lineOpacity")->setValue(0);
    const QImage faded = graph(d)->grab().toImage();
    for (int c = 0; c < 8; ++c)
        QCOMPARE(colourAt(faded, graph(d), levels[c]), XYGraphWidget::m_backGroundColor);
}

VZ_TEST_MAIN(TestHist1DDialog)
#include "tst_hist1ddialog.moc"
