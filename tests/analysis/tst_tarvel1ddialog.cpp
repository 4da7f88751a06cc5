// A 1-D window bound to one kind of histogram: its labels on every show, its
// data requests and how the view follows the delivered data.
#include "hist1dprobe.h"
#include "tarvel1ddialog.h"
#include "testmain.h"
#include "unitcoe.h"
#include "widgetactions.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>

using namespace hist1dtest;

namespace {

// Answers data requests as the analyser does: eight series, their counts
// and the binning in analyser units.
struct FakeAnalyser
{
    // Counts the requests and records the axis type of each, in order.
    int requests = 0;
    QList<int> axisTypes;

    void connectTo(Tarvel1DDialog &d)
    {
        QObject::connect(&d, &Tarvel1DDialog::graphUpdatingRequired, &d,
                         [this, &d](Tarvel1DDialog *dialog, int axis_type) {
                             QCOMPARE(dialog, &d);
                             ++requests;
                             axisTypes << axis_type;
                             for (int ch = 0; ch < 8; ++ch) {
                                 // Series ch gets 0 and 2 * ch + requests, so the largest value
                                 // grows with every request: 15 on the first.
                                 dialog->setSeriesData(ch, { 1.0 * ch, 2.0 * ch + requests, 0 });
                                 // Out-of-range values for series ch are ch and 10 * ch.
                                 dialog->setOutOfRange(ch, ch, 10 * ch);
                             }
                             // The same binning reads as -3..3 on the charge axis in pC and
                             // -0.003..0.003 on the time axis in ns.
                             dialog->setBinning(-3e-12, 3e-12, 2e-12);
                             dialog->updateSeriesData();
                         });
    }
};

} // namespace

class TestTarvel1DDialog : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init before every test function, so resetSeriesDefaults is called afresh for
    // each.
    void init() { resetSeriesDefaults(); }

    void presetsOnShow_data();
    void presetsOnShow();
    void showRequestsDataThenShowsItsWholeRange();
    void timerTicksRequestData();
    void pulseViewStopsAutoScaling();
    void showingAgainRestoresPresets();
    void unknownKindStillRequestsData();
    void everyLabelFitsAtTheDesignedSize();
};

void TestTarvel1DDialog::presetsOnShow_data()
{
    QTest::addColumn<int>("axisType");
    QTest::addColumn<QString>("xLabel");
    QTest::addColumn<QString>("yLabel");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("panel");
    QTest::newRow("charge") << int(AxisType::Charge) << "Charge[pC]"
                            << "Count"
                            << "Charge Histogram" << true;
    QTest::newRow("voltage") << int(AxisType::Voltage) << "Voltage[mV]"
                             << "Count"
                             << "Voltage Histogram" << true;
    QTest::newRow("time") << int(AxisType::Time) << "Time[ns]"
                          << "Count"
                          << "Time Histogram" << true;
    // The pulse view plots voltage against time, so its y label is not Count, and it hides the
    // out-of-range panel.
    QTest::newRow("pulse") << int(AxisType::Pulse) << "Time[ns]"
                           << "Voltage[mV]"
                           << "Pulse" << false;
}

void TestTarvel1DDialog::presetsOnShow()
{
    QFETCH(int, axisType);
    QFETCH(QString, xLabel);
    QFETCH(QString, yLabel);
    QFETCH(QString, title);
    QFETCH(bool, panel);

    Tarvel1DDialog d(axisType);
    // The panel is set to the opposite of the expected state, so showing must be what sets it.
    d.setOutOfRangeVisible(!panel);
    d.show();
    QCOMPARE(graph(d)->getNameX(), xLabel);
    QCOMPARE(graph(d)->getNameY(), yLabel);
    QCOMPARE(d.windowTitle(), title);
    QCOMPARE(child<QLineEdit>(d, "lineEdit_graphTitle")->text(), title);
    QCOMPARE(child<QWidget>(d, "widget_outOfRange")->isVisible(), panel);
}

void TestTarvel1DDialog::showRequestsDataThenShowsItsWholeRange()
{
    Tarvel1DDialog d(AxisType::Charge);
    FakeAnalyser analyser;
    analyser.connectTo(d);
    d.show();
    // Showing emits exactly one request, carrying the dialog's own axis type.
    QCOMPARE(analyser.requests, 1);
    QCOMPARE(analyser.axisTypes, QList<int>({ AxisType::Charge }));

    double lo = 0, hi = 0;
    graph(d)->getMinMaxX(lo, hi);
    QCOMPARE(lo, -3.0);
    QCOMPARE(hi, 3.0);
    graph(d)->getMinMaxY(lo, hi);
    QCOMPARE(lo, 0.0);
    QCOMPARE(hi, 15.0); // 2 * 7 + 1, the largest value of the first request
    // The maximum box follows the series picked in the combo: 0 for series 0, and 40 = 10 * 4 once
    // index 4 is chosen.
    QCOMPARE(child<QDoubleSpinBox>(d, "doubleSpinBox_max")->text(), QString("0"));
    child<QComboBox>(d, "comboBox_outOfRange")->setCurrentIndex(4);
    QCOMPARE(child<QDoubleSpinBox>(d, "doubleSpinBox_max")->text(), QString("40"));
}

void TestTarvel1DDialog::timerTicksRequestData()
{
    Tarvel1DDialog d(AxisType::Time);
    FakeAnalyser analyser;
    analyser.connectTo(d);
    QSignalSpy requests(&d, &Tarvel1DDialog::graphUpdatingRequired);
    // Ticks every 100 ms; waiting up to 5 s proves the timer emits at all.
    d.setAutoUpdateInterval(100);
    d.enableAutoUpdating(true);
    QVERIFY(requests.wait(5000));
    QCOMPARE(requests.last().at(1).toInt(), int(AxisType::Time));
    d.enableAutoUpdating(false);
    const int seen = analyser.requests;
    // 250 ms covers two more intervals, during which a disabled timer must send nothing.
    QTest::qWait(250);
    QCOMPARE(analyser.requests, seen);
}

void TestTarvel1DDialog::pulseViewStopsAutoScaling()
{
    Tarvel1DDialog histogram(AxisType::Voltage);
    Tarvel1DDialog pulse(AxisType::Pulse);
    for (Tarvel1DDialog *d : { &histogram, &pulse }) {
        // Both views start with auto-scaling checked, so only the pulse view's show can clear it.
        actionByText(graph(*d), "Auto Scale X")->setChecked(true);
        actionByText(graph(*d), "Auto Scale Y")->setChecked(true);
        d->show();
    }
    QVERIFY(actionByText(graph(histogram), "Auto Scale X")->isChecked());
    QVERIFY(actionByText(graph(histogram), "Auto Scale Y")->isChecked());
    QVERIFY(!actionByText(graph(pulse), "Auto Scale X")->isChecked());
    QVERIFY(!actionByText(graph(pulse), "Auto Scale Y")->isChecked());
}

void TestTarvel1DDialog::showingAgainRestoresPresets()
{
    Tarvel1DDialog d(AxisType::Time);
    FakeAnalyser analyser;
    analyser.connectTo(d);
    d.show();
    // The title edit changes the graph title, not the window title, which stays at the preset
    // below.
    child<QLineEdit>(d, "lineEdit_graphTitle")->setText("mine");
    child<QLineEdit>(d, "lineEdit_xLabel")->setText("Delay");
    // The unit combo rewrites the x label's bracket: Delay with Micro reads Delay[us].
    child<QComboBox>(d, "comboBox_xUnitCoe")->setCurrentIndex(UnitCoe::Micro);
    QCOMPARE(graph(d)->getNameX(), QString("Delay[us]"));
    QCOMPARE(d.windowTitle(), QString("Time Histogram"));

    // Hiding and showing again sends a second request and puts back the preset title, label and
    // nanosecond scale.
    d.hide();
    d.show();
    QCOMPARE(analyser.requests, 2);
    QCOMPARE(child<QLineEdit>(d, "lineEdit_graphTitle")->text(), QString("Time Histogram"));
    QCOMPARE(graph(d)->getNameX(), QString("Time[ns]"));
    double lo = 0, hi = 0;
    graph(d)->getMinMaxX(lo, hi);
    QCOMPARE(lo, -0.003);
    QCOMPARE(hi, 0.003);
}

void TestTarvel1DDialog::unknownKindStillRequestsData()
{
    // 7 matches no known axis type; the dialog still requests data and falls back to generic
    // labels.
    Tarvel1DDialog d(7);
    FakeAnalyser analyser;
    analyser.connectTo(d);
    d.show();
    QCOMPARE(analyser.requests, 1);
    QCOMPARE(analyser.axisTypes, QList<int>({ 7 }));
    QCOMPARE(child<QLabel>(d, "label_unitX")->text(), QString("unit"));
    QCOMPARE(child<QComboBox>(d, "comboBox_xUnitCoe")->currentIndex(), int(UnitCoe::Giga));
    QCOMPARE(child<QLineEdit>(d, "lineEdit_xLabel")->text(), QString());
    QCOMPARE(d.windowTitle(), QString("Dialog"));
}

// At the form's size every caption of every tab is shown whole. With
// VZ_SHOT_DIR set, each tab is also saved there as a picture to look at.
void TestTarvel1DDialog::everyLabelFitsAtTheDesignedSize()
{
    Tarvel1DDialog d(AxisType::Charge);
    FakeAnalyser analyser;
    analyser.connectTo(d);
    // The size must come back exactly as set, so no layout minimum can have enlarged the window.
    d.resize(777, 520);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(d.size(), QSize(777, 520));

    auto *tabs = child<QTabWidget>(d, "tabWidget_3");
    auto *seriesTabs = child<QTabWidget>(d, "tabWidget");
    const QString shots = qEnvironmentVariable("VZ_SHOT_DIR");
    // Pairs of outer tab and series subtab: tabs 0 and 1 on their own, then tab 2 with each of its
    // four series pages.
    const QList<QPair<int, int>> pages = { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 2, 1 }, { 2, 2 }, { 2, 3 } };
    for (const auto &[tab, page] : pages) {
        tabs->setCurrentIndex(tab);
        seriesTabs->setCurrentIndex(page);
        // The picture is taken before the checks so a failing page can still be saved for
        // inspection.
        const QImage image = d.grab().toImage();
        const QList<QWidget *> controls = d.findChildren<QWidget *>();
        for (QWidget *w : controls) {
            // Only visible labels, buttons and combo boxes are checked; their width must reach the
            // size hint and their height the minimum size hint.
            if (!w->isVisibleTo(&d)
                || !(qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)
                     || qobject_cast<QComboBox *>(w)))
                continue;
            QVERIFY2(w->width() >= w->sizeHint().width() && w->height() >= w->minimumSizeHint().height(),
                     qPrintable(QString("%1 %2 x %3 < %4 x %5 in %6")
                                    .arg(w->objectName())
                                    .arg(w->width())
                                    .arg(w->height())
                                    .arg(w->sizeHint().width())
                                    .arg(w->minimumSizeHint().height())
                                    .arg(w->parentWidget()->objectName())));
        }
        // Pictures are written only when VZ_SHOT_DIR is set, one file per tab and page.
        if (!shots.isEmpty())
            QVERIFY(image.save(QString("%1/hist1d_%2_%3.png").arg(shots).arg(tab).arg(page)));
    }
}

VZ_TEST_MAIN(TestTarvel1DDialog)
#include "tst_tarvel1ddialog.moc"
