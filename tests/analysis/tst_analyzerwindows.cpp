/*
 * Checks how the analyser manages its graph windows. It creates 2-D map windows and 1-D plot
 * windows under one shared limit, counts each one off once however it ends, and fills each with a
 * copy of the matching histograms. Events go in through analyzeEvent as records built by
 * EventRecordBuilder. A window's data changes only when it is created or when requireUpdating or
 * requireGraphUpdating asks for a new copy. Closed windows are destroyed through deferred
 * deletion, so tests flush those events before checking QPointers or the open count, and the last
 * test feeds four threads while the GUI thread keeps copying.
 */
#include "analyzer.h"
#include "analyzerfixture.h"
#include "eventrecordbuilder.h"
#include "hist1dwidget.h"
#include "hist2ddialog.h"
#include "hist2dwidget.h"
#include "histogram1d.h"
#include "histogram2d.h"
#include "modalanswerer.h"
#include "tarvel1ddialog.h"
#include "testmain.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <atomic>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

// The analyser's graph windows: the limit of ten, counting windows off, the
// data each window gets, and updates while events keep arriving.
class TestAnalyzerWindows : public QObject
{
    Q_OBJECT

    static constexpr double dt = 1e-9;

    static PeakBinParams testParams() { return analyzerTestParams(); }
    // Each test builds its own analyser from the shared test parameters, so histograms and the
    // open-window count start from zero; tests check the pointer with QVERIFY before using it.
    static std::unique_ptr<Analyzer> makeAnalyzer() { return makeTestAnalyzer(testParams(), dt); }
    // Pulses on every channel; height and delay vary with seed so events
    // land in different cells.
    static QByteArray event(int seed)
    {
        EventRecordBuilder b;
        // Channel 0's height steps through seven values, 400 to 520 in steps of 20, as seed runs
        // through its remainders mod 7.
        b.addSquarePulse(0, 100, 109, 400 + 20 * (seed % 7));
        for (int ch = 1; ch < 8; ++ch) {
            const int start = 100 + 10 * ((seed + ch) % 5);
            // For seed 3, channel 2: start 100 + 10 * 0 = 100, end 108, height 300 + 40 * 6 = 540;
            // neighbouring seeds move start, width and height, which spreads events over different
            // bins.
            b.addSquarePulse(ch, start, start + 5 + seed % 4, 300 + 40 * ((seed * ch) % 9));
        }
        return b.block();
    }
    static Hist2DWidget *graph(Hist2DDialog *d) { return d->findChild<Hist2DWidget *>("widget_graph"); }
    static QList<QList<double>> shown(Hist2DDialog *d)
    {
        QList<QList<double>> rows;
        // Reads what the map widget holds, which is the window's last copy, not the analyser's
        // live histogram.
        graph(d)->getData(rows);
        return rows;
    }
    // The histogram as the map must show it: one row per Y bin.
    static QList<QList<double>> transposed(const Histogram2D &h)
    {
        QList<QList<double>> rows;
        // Outer loop over Y bins, inner over X, so rows[j][i] is h.value(i, j); a histogram 3 bins
        // wide and 2 high gives two rows of three.
        for (int j = 0; j < h.yCount(); ++j) {
            QList<double> row;
            for (int i = 0; i < h.xCount(); ++i)
                row.append(h.value(i, j));
            rows.append(row);
        }
        return rows;
    }
    static Hist1DWidget *graph(Tarvel1DDialog *d) { return d->findChild<Hist1DWidget *>("widget_graph"); }
    static QList<double> series(Tarvel1DDialog *d, int ch)
    {
        QList<double> values;
        graph(d)->getData(ch, values);
        return values;
    }
    static QList<double> bins(const Histogram1D &h)
    {
        QList<double> values;
        for (int i = 0; i < h.count(); ++i)
            values.append(h.value(i));
        return values;
    }
    // Under- and overflow as the window's out-of-range panel shows them.
    static QPair<double, double> outOfRange(Tarvel1DDialog *d, int ch)
    {
        // Selecting the channel in the combo box is what makes the two spin boxes show that
        // channel's counts, so this call also changes the window's selection.
        d->findChild<QComboBox *>("comboBox_outOfRange")->setCurrentIndex(ch);
        return { d->findChild<QDoubleSpinBox *>("doubleSpinBox_min")->value(),
                 d->findChild<QDoubleSpinBox *>("doubleSpinBox_max")->value() };
    }
    static double sum(const QList<double> &values)
    {
        return std::accumulate(values.begin(), values.end(), 0.0);
    }
    static double total(const QList<QList<double>> &rows)
    {
        double s = 0;
        for (const QList<double> &row : rows)
            for (double v : row)
                s += v;
        return s;
    }
    // Flushing deferred deletions destroys windows that were closed but not yet deleted, which
    // clears QPointers to them before the open count is checked.
    static void deleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

private slots:
    // Runs after every test function, so windows that were closed but not yet deleted do not
    // outlive their test.
    void cleanup() { deleteClosedWindows(); }

    void tenWindowsAtMost()
    {
        auto a = makeAnalyzer();
        QVERIFY(a);
        QWidget parent;
        QList<QPointer<Hist2DDialog>> windows;
        QList<QPointer<Tarvel1DDialog>> plots;
        // Five rounds of one 2-D and one 1-D window; the literal 10 below is two windows times
        // maxGraphWindows / 2.
        for (int i = 0; i < Analyzer::maxGraphWindows / 2; ++i) {
            // Kinds 0, 1, 2, 0, 1 on channels 0 to 4.
            Hist2DDialog *d = a->createHist2DDialog(i % 3, i % 8, &parent);
            QVERIFY(d);
            QVERIFY(d->isVisible());
            windows.append(d);
            // Axes -1, 0, 1, 2, -1, so the lowest accepted axis is used twice.
            Tarvel1DDialog *p = a->create1DDialog(i % 4 - 1, &parent);
            QVERIFY(p);
            QVERIFY(p->isVisible());
            plots.append(p);
        }
        QCOMPARE(a->openGraphDialogCount(), 10);
        // At the limit both kinds are refused with a null pointer, and the count does not move.
        QVERIFY(!a->createHist2DDialog(Hist2DType::QV, 0, &parent));
        QVERIFY(!a->create1DDialog(AxisType::Charge, &parent));
        QCOMPARE(a->openGraphDialogCount(), 10);
        // A refused request must not leave a dialog behind under the parent.
        QCOMPARE(parent.findChildren<Hist2DDialog *>().size(), 5);
        QCOMPARE(parent.findChildren<Tarvel1DDialog *>().size(), 5);

        // What the caller does with the refusal.
        ModalAnswerer answerer;
        answerer.answerNext();
        // Showing the limit message is a separate static call; ModalAnswerer answers the next
        // modal box so the test does not block on it.
        Analyzer::showGraphLimitWarning(&parent);
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.title(), QString("warning"));
        QCOMPARE(answerer.text(), QString("You can display up to 10 graphs."));

        // Closing a 2-D window frees one place. A 1-D window takes it first, after which a 2-D
        // request is refused again.
        QTest::mouseClick(windows[4]->findChild<QPushButton *>("pushButton_close"), Qt::LeftButton);
        deleteClosedWindows();
        QVERIFY(!windows[4]);
        QCOMPARE(a->openGraphDialogCount(), 9);
        QVERIFY(a->create1DDialog(AxisType::Voltage, &parent));
        QVERIFY(!a->createHist2DDialog(Hist2DType::TQ, 7, &parent));

        // The reverse: closing a 1-D window frees a place that a 2-D window can take, so the limit
        // counts both kinds together.
        QTest::mouseClick(plots[2]->findChild<QPushButton *>("pushButton_close"), Qt::LeftButton);
        deleteClosedWindows();
        QVERIFY(!plots[2]);
        QCOMPARE(a->openGraphDialogCount(), 9);
        QVERIFY(a->createHist2DDialog(Hist2DType::TQ, 7, &parent));
        QVERIFY(!a->create1DDialog(AxisType::Pulse, &parent));
    }

    // Each way a window can go counts it off exactly once; one window stays
    // open so that a second count-off would show.
    void countedOffOnce_data()
    {
        // Six ways of ending the window, each for a 2-D and a 1-D window, twelve rows in all.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("plot");
        for (const char *how :
             { "close", "reject", "accept", "delete", "parent deleted", "closed, then parent deleted" }) {
            QTest::addRow("2-D, %s", how) << QString(how) << false;
            QTest::addRow("1-D, %s", how) << QString(how) << true;
        }
    }
    void countedOffOnce()
    {
        QFETCH(QString, how);
        QFETCH(bool, plot);
        auto a = makeAnalyzer();
        QVERIFY(a);
        QWidget keeper;
        // On the heap so a branch can delete it mid-test; the branches that do so set it to null,
        // so the final delete does nothing.
        auto *parent = new QWidget;
        // This window on keeper stays open, so a double count-off would leave 0 instead of 1.
        QVERIFY(a->createHist2DDialog(Hist2DType::QV, 0, &keeper));
        QPointer<AbstractGraphDialog> d;
        if (plot)
            d = a->create1DDialog(AxisType::Time, parent);
        else
            d = a->createHist2DDialog(Hist2DType::VT, 1, parent);
        QVERIFY(d);
        QCOMPARE(a->openGraphDialogCount(), 2);
        if (how == "close") {
            d->close();
        } else if (how == "reject") {
            d->reject();
        } else if (how == "accept") {
            d->accept();
        } else if (how == "delete") {
            delete d;
        } else if (how == "parent deleted") {
            delete parent;
            parent = nullptr;
        } else {
            d->close();
            deleteClosedWindows();
            delete parent;
            parent = nullptr;
        }
        // Flushed before the checks so that a window destroyed through deferred deletion is gone
        // too; every row then expects d null and one window left.
        deleteClosedWindows();
        QVERIFY(!d);
        QCOMPARE(a->openGraphDialogCount(), 1);
        // For the close, reject, accept and delete rows the parent still exists here; deleting it
        // must not count the window off a second time.
        delete parent;
        QCOMPARE(a->openGraphDialogCount(), 1);
    }

    void tenWindowsGoneWithTheirParentFreeEveryPlace()
    {
        auto a = makeAnalyzer();
        QVERIFY(a);
        // Three rounds of ten windows, each under a stack parent that dies at the end of its
        // round; if dying with the parent did not free the places, the second round would be
        // refused at once.
        for (int round = 0; round < 3; ++round) {
            QWidget parent;
            for (int i = 0; i < Analyzer::maxGraphWindows; ++i)
                QVERIFY(a->createHist2DDialog(Hist2DType::QV, i % 8, &parent));
        }
        QCOMPARE(a->openGraphDialogCount(), 0);
    }

    void refusesWhatDoesNotExist_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("ch");
        // Kinds outside 0 to 2 and channels outside 0 to 7 for 2-D windows; the axis rows use ch
        // -1 to send the request to create1DDialog instead.
        QTest::newRow("kind -1") << -1 << 0;
        QTest::newRow("kind 3") << 3 << 0;
        QTest::newRow("ch -1") << int(Hist2DType::QV) << -1;
        QTest::newRow("ch 8") << int(Hist2DType::TQ) << 8;
        QTest::newRow("axis -2") << -2 << -1;
        QTest::newRow("axis 3") << 3 << -1;
    }
    void refusesWhatDoesNotExist()
    {
        QFETCH(int, kind);
        QFETCH(int, ch);
        auto a = makeAnalyzer();
        QVERIFY(a);
        QWidget parent;
        // ch -1 stands for a 1-D window, whose kind is the axis.
        if (ch == -1 && (kind < -1 || kind > 2))
            QVERIFY(!a->create1DDialog(kind, &parent));
        else
            QVERIFY(!a->createHist2DDialog(kind, ch, &parent));
        // After a refusal nothing is counted and no dialog is left under the parent.
        QCOMPARE(a->openGraphDialogCount(), 0);
        QVERIFY(parent.findChildren<AbstractGraphDialog *>().isEmpty());
    }

    // A new window is labelled for its kind and shows its channel's counts
    // at once, one map line per Y bin; a request copies them anew.
    void windowGetsItsHistogram_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("ch");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("xName");
        QTest::addColumn<QString>("yName");
        // For each kind the title reads Y against X, and each axis label carries that axis's
        // prefixed unit.
        QTest::newRow("QV") << int(Hist2DType::QV) << 3 << "Voltage against Charge"
                            << "Charge[pC]"
                            << "Voltage[mV]";
        QTest::newRow("VT") << int(Hist2DType::VT) << 5 << "Time against Voltage"
                            << "Voltage[mV]"
                            << "Time[ns]";
        QTest::newRow("TQ") << int(Hist2DType::TQ) << 7 << "Charge against Time"
                            << "Time[ns]"
                            << "Charge[pC]";
    }
    void windowGetsItsHistogram()
    {
        QFETCH(int, kind);
        QFETCH(int, ch);
        QFETCH(QString, title);
        QFETCH(QString, xName);
        QFETCH(QString, yName);
        auto a = makeAnalyzer();
        QVERIFY(a);
        // Forty events of varying shape put one count each into this channel's map, as the total
        // of 40 below checks.
        for (int i = 0; i < 40; ++i)
            a->analyzeEvent(event(i));
        const Histogram2D &h = *a->histograms2D[kind][ch];
        // Channel 7's map, or channel 6's when ch is 7; the two must differ so that matching h
        // shows the window took its own channel.
        const Histogram2D &other = *a->histograms2D[kind][ch == 7 ? 6 : 7];
        QVERIFY(transposed(h) != transposed(other));

        QWidget parent;
        Hist2DDialog *d = a->createHist2DDialog(kind, ch, &parent);
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), title);
        QCOMPARE(d->findChild<QLineEdit *>("lineEdit_graphTitle")->text(), title);
        QCOMPARE(graph(d)->getNameX(), xName);
        QCOMPARE(graph(d)->getNameY(), yName);
        QCOMPARE(shown(d), transposed(h));
        QCOMPARE(total(shown(d)), 40.0);

        // The view shows the whole data range in the prefixed units.
        const double xc = kind == Hist2DType::QV ? 1e-12 : kind == Hist2DType::VT ? 1e-3 : 1e-9;
        double lo, hi;
        graph(d)->getMinMaxX(lo, hi);
        QCOMPARE(lo, h.xMin() / xc);
        QCOMPARE(hi, h.xMax() / xc);

        for (int i = 40; i < 55; ++i)
            a->analyzeEvent(event(i));
        // Fifteen more events reach the analyser, but the window keeps its copy until asked.
        QCOMPARE(total(shown(d)), 40.0);
        // The new copy brings in all 55 events and again matches the live histogram bin for bin.
        d->requireUpdating();
        QCOMPARE(shown(d), transposed(h));
        QCOMPARE(total(shown(d)), 55.0);
    }

    // A 1-D window gets all eight channels of its axis when it is shown,
    // with the binning and the out-of-range counts; a request copies anew.
    void oneDWindowGetsItsHistograms_data()
    {
        QTest::addColumn<int>("axis");
        QTest::addColumn<double>("coefficient");
        QTest::newRow("charge") << int(AxisType::Charge) << 1e-12;
        QTest::newRow("voltage") << int(AxisType::Voltage) << 1e-3;
        QTest::newRow("time") << int(AxisType::Time) << 1e-9;
    }
    void oneDWindowGetsItsHistograms()
    {
        QFETCH(int, axis);
        QFETCH(double, coefficient);
        auto a = makeAnalyzer();
        QVERIFY(a);
        for (int i = 0; i < 30; ++i)
            a->analyzeEvent(event(i));
        // Out of range on channel 3: 2000 counts are 124 mV, and 60
        // samples of them 744 pC.
        for (int i = 0; i < 2; ++i)
            a->analyzeEvent(EventRecordBuilder()
                                .addSquarePulse(0, 100, 105, 500)
                                .addSquarePulse(3, 100, 160, 2000)
                                .block());
        QWidget parent;
        Tarvel1DDialog *d = a->create1DDialog(axis, &parent);
        QVERIFY(d);
        // Every channel of the axis matches its histogram, including underflow and overflow read
        // through the out-of-range panel.
        for (int ch = 0; ch < 8; ++ch) {
            const Histogram1D &h = *a->histograms1D[axis][ch];
            QCOMPARE(series(d, ch), bins(h));
            QCOMPARE(outOfRange(d, ch), qMakePair(h.underflow, h.overflow));
        }
        // Channel 5 has no pulse in the two extra records, so its series holds only the first 30
        // events.
        QCOMPARE(sum(series(d, 5)), 30.0);
        // Both extra records overflow channel 3 on the charge and voltage axes; the time axis is
        // left out of this check.
        if (axis != AxisType::Time)
            QCOMPARE(outOfRange(d, 3).second, 2.0);
        double lo, hi;
        graph(d)->getInitMinMaxX(lo, hi);
        const Histogram1D &h0 = *a->histograms1D[axis][0];
        // The initial X range is channel 0's binning range divided by the axis coefficient; a max
        // of 2e-10 C would show as 200 pC.
        QCOMPARE(lo, h0.min() / coefficient);
        QCOMPARE(hi, h0.max() / coefficient);

        for (int i = 0; i < 8; ++i)
            a->analyzeEvent(event(i));
        // Eight more events leave the copy at 30 until requireGraphUpdating, which brings it to
        // 38.
        QCOMPARE(sum(series(d, 5)), 30.0);
        d->requireGraphUpdating();
        QCOMPARE(sum(series(d, 5)), 38.0);
        QCOMPARE(series(d, 6), bins(*a->histograms1D[axis][6]));
    }

    // The pulse view decodes the last record again on every update: eight
    // series of 995 samples in mV, 0 ... 995 intervals, nothing out of range.
    void pulseViewDecodesTheLastRecord()
    {
        auto a = makeAnalyzer();
        QVERIFY(a);
        const QByteArray first = EventRecordBuilder(100).addGaussianPulse(2, 300, 4, 800).block();
        a->analyzeEvent(first);
        QWidget parent;
        Tarvel1DDialog *d = a->create1DDialog(AxisType::Pulse, &parent);
        QVERIFY(d);
        // Uses the analyser's own waveform decoding, keeps samples 1 to 995 of the 1024-sample
        // buffer and converts volts to mV by dividing by 1e-3.
        auto expected = [&a](const QByteArray &raw, int ch) {
            double wave[1024] = {};
            a->waveform(raw, ch, wave);
            QList<double> mv;
            for (int k = 1; k <= 995; ++k)
                mv.append(wave[k] / 1e-3);
            return mv;
        };
        // qFuzzyCompare fails on values near zero, so both sides are shifted by 1.0; flat
        // baselines near 0 mV then compare as equal.
        auto same = [](const QList<double> &x, const QList<double> &y) {
            if (x.size() != y.size())
                return false;
            for (int i = 0; i < x.size(); ++i) {
                if (!qFuzzyCompare(1.0 + x[i], 1.0 + y[i]))
                    return false;
            }
            return true;
        };
        for (int ch = 0; ch < 8; ++ch) {
            QCOMPARE(series(d, ch).size(), 995);
            QVERIFY(same(series(d, ch), expected(first, ch)));
        }
        const QList<double> peak = series(d, 2);
        QVERIFY(*std::max_element(peak.begin(), peak.end()) > 40.0);
        double lo, hi;
        graph(d)->getInitMinMaxX(lo, hi);
        QCOMPARE(lo, 0.0);
        QCOMPARE(hi, 995.0);
        QCOMPARE(outOfRange(d, 2), qMakePair(0.0, 0.0));

        // The event list hands over a record of its own.
        const QByteArray second = EventRecordBuilder().addSquarePulse(6, 500, 520, -900).block();
        {
            // Writes lastRaw under rawMutex, as the event list must; the next request decodes it
            // again, so the first record's values must be gone.
            QMutexLocker lock(&a->rawMutex);
            a->lastRaw = second;
        }
        d->requireGraphUpdating();
        for (int ch = 0; ch < 8; ++ch)
            QVERIFY(same(series(d, ch), expected(second, ch)));
        const QList<double> dip = series(d, 6);
        QVERIFY(*std::min_element(dip.begin(), dip.end()) < -50.0);
    }

    // The window copies, so a new binning leaves it nothing stale: the next
    // request shows the emptied histogram with its new lines.
    void windowSurvivesPrepare()
    {
        auto a = makeAnalyzer();
        QVERIFY(a);
        for (int i = 0; i < 20; ++i)
            a->analyzeEvent(event(i));
        QWidget parent;
        Hist2DDialog *d = a->createHist2DDialog(Hist2DType::QV, 2, &parent);
        QVERIFY(d);
        // Under the test parameters the QV map has 200 voltage bins, hence 200 rows.
        QCOMPARE(shown(d).size(), 200);

        PeakBinParams p = testParams();
        p.voltageMin = 0;
        p.voltageMax = 0.05;
        p.voltageWidth = 0.002;
        a->setAnalysisParams(p);
        QVERIFY(a->prepare(true, true));
        d->requireUpdating();
        const QList<QList<double>> rows = shown(d);
        // New voltage binning: (0.05 - 0) / 0.002 = 25 Y bins, so 25 rows, all empty after
        // prepare.
        QCOMPARE(rows.size(), 25);
        QCOMPARE(total(rows), 0.0);
        double lo, hi;
        graph(d)->getInitMinMaxY(lo, hi);
        QCOMPARE(lo, 0.0);
        // 0.05 V divided by the mV coefficient 1e-3 gives 50.
        QCOMPARE(hi, 50.0);

        a->analyzeEvent(event(1));
        d->requireUpdating();
        // The map follows the new histogram as soon as data arrives again.
        QCOMPARE(shown(d), transposed(*a->histograms2D[Hist2DType::QV][2]));
    }

    void oneDWindowSurvivesPrepare()
    {
        auto a = makeAnalyzer();
        QVERIFY(a);
        for (int i = 0; i < 20; ++i)
            a->analyzeEvent(event(i));
        QWidget parent;
        Tarvel1DDialog *d = a->create1DDialog(AxisType::Charge, &parent);
        QVERIFY(d);
        // 200 charge bins under the test parameters.
        QCOMPARE(series(d, 1).size(), 200);

        PeakBinParams p = testParams();
        p.chargeMin = 0;
        p.chargeMax = 2e-11;
        p.chargeWidth = 5e-13;
        a->setAnalysisParams(p);
        QVERIFY(a->prepare(true, true));
        d->requireGraphUpdating();
        for (int ch = 0; ch < 8; ++ch) {
            // 2e-11 / 5e-13 = 40 bins, all zero, and no out-of-range counts after prepare.
            QCOMPARE(series(d, ch), QList<double>(40, 0.0));
            QCOMPARE(outOfRange(d, ch), qMakePair(0.0, 0.0));
        }
        double lo, hi;
        graph(d)->getInitMinMaxX(lo, hi);
        QCOMPARE(lo, 0.0);
        // 2e-11 C in pC is 20.
        QCOMPARE(hi, 20.0);
    }

    // Four threads fill while the GUI thread keeps asking: every copy is
    // whole (the count never goes back) and the last one holds every event.
    void liveUpdatesFromFourThreads()
    {
        auto a = makeAnalyzer();
        QVERIFY(a);
        QWidget parent;
        Hist2DDialog *d = a->createHist2DDialog(Hist2DType::TQ, 4, &parent);
        QVERIFY(d);
        Tarvel1DDialog *plot = a->create1DDialog(AxisType::Charge, &parent);
        QVERIFY(plot);
        constexpr int perThread = 200;
        std::vector<QByteArray> events;
        for (int i = 0; i < 12; ++i)
            events.push_back(event(i));
        // The threads fill until the GUI thread has asked thirty times, so
        // the copies are taken while events arrive.
        std::atomic<bool> stop { false };
        std::atomic<int> running { 4 };
        std::atomic<int> fed { 0 };
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                // Each thread runs at least perThread events and keeps going until stop, so the
                // threads are still filling while the GUI thread takes its thirty copies.
                for (int i = 0; i < perThread || !stop; ++i) {
                    a->analyzeEvent(events[(i + t) % events.size()]);
                    ++fed;
                }
                // The GUI loop below runs until all four threads have left.
                --running;
            });
        }
        // Every event puts one charge in range on every channel, so one copy
        // of the eight series holds eight equal sums.
        double last = 0;
        int updates = 0;
        bool monotonic = true;
        bool channelsAgree = true;
        while (running > 0) {
            d->requireUpdating();
            const double now = total(shown(d));
            // The map total must never shrink from one copy to the next.
            monotonic = monotonic && now >= last;
            last = now;
            plot->requireGraphUpdating();
            const double first = sum(series(plot, 0));
            for (int ch = 1; ch < 8; ++ch)
                channelsAgree = channelsAgree && sum(series(plot, ch)) == first;
            // After thirty copies stop is set; the loop still runs until the threads finish.
            if (++updates >= 30)
                stop = true;
        }
        for (std::thread &t : threads)
            t.join();
        QVERIFY(monotonic);
        QVERIFY(channelsAgree);
        QVERIFY(last > 0);
        const double all = fed;
        // fed is read after join, so it counts every analyzeEvent call; each thread made at least
        // 200.
        QVERIFY(all >= 4 * perThread);
        d->requireUpdating();
        // A final copy, taken with no thread running, must hold every event in the map and in
        // every 1-D series, and the analyser's own count must agree.
        QCOMPARE(total(shown(d)), all);
        plot->requireGraphUpdating();
        for (int ch = 0; ch < 8; ++ch)
            QCOMPARE(sum(series(plot, ch)), all);
        QCOMPARE(a->analyzedEventCount(), qint64(fed));
    }
};

VZ_TEST_MAIN(TestAnalyzerWindows)
#include "tst_analyzerwindows.moc"
