/*
 * Exercises how the analyser writes and reads histogram sets inside a temporary workspace, which
 * init points the shared parameters at so that every set folder lands there. Each test builds an
 * Analyzer with small fixed binning and fills or edits its histograms. It then saves through
 * saveHistograms or saveHistogramsTask and checks the exact JSON text, the folder listing or the
 * signals captured by QSignalSpy. Load tests save a set with one analyser and load it into a
 * second one with different binning. A successful load must adopt the set's parameters and counts,
 * while any failure must leave the second analyser exactly as it was and raise a warning dialog,
 * which takeWarning answers and returns.
 */
#include "analyzer.h"
#include "eventrecordbuilder.h"
#include "histogram1d.h"
#include "histogram2d.h"
#include "histogramsinfo.h"
#include "modalanswerer.h"
#include "params.h"
#include "paramskeys.h"
#include "runinfo.h"
#include "storageparams.h"
#include "tempworkspace.h"
#include "testmain.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <cmath>
#include <memory>

// Saving and loading histogram sets in a throw-away workspace.
class TestHistogramSets : public QObject
{
    Q_OBJECT

    static constexpr double dt = 1e-9;
    // Rebuilt in init and dropped in cleanup, so each test starts from an empty workspace.
    std::unique_ptr<TempWorkspace> m_ws;
    // Its storage base directory is the workspace path, and init publishes it through
    // SharedObjects::params, which is how saves end up in the workspace.
    std::unique_ptr<Params> m_params;

    // Kept small so that whole files can be compared as text; time 0 to 30 in steps of 10 gives 3
    // bins. savesTheWholeSet compares the saved parameter file against this with operator==, so
    // any change here changes what that test expects.
    static PeakBinParams smallParams()
    {
        PeakBinParams p;
        p.chargeMin = 0.0;
        p.chargeMax = 1e-11;
        p.chargeWidth = 2e-12; // 5 bins
        p.voltageMin = 0.0;
        p.voltageMax = 0.04;
        p.voltageWidth = 0.01; // 4 bins
        p.timeMin = 0;
        p.timeMax = 30;
        p.timeWidth = 10;
        for (int ch = 0; ch < 8; ++ch)
            p.threshold[ch] = 0.01;
        return p;
    }
    // Returns null when prepare fails, and every caller catches this with QVERIFY(a). The default
    // argument gives the small binning, while a default-constructed PeakBinParams gives the
    // analyser's own binning (200 charge bins, per the comments below).
    static std::unique_ptr<Analyzer> makeAnalyzer(const PeakBinParams &p = smallParams())
    {
        auto a = std::make_unique<Analyzer>();
        a->setSamplingInterval(dt);
        a->setAnalysisParams(p);
        if (!a->prepare(true, false))
            return nullptr;
        return a;
    }
    // Callers append file names straight to this path, so it must end in a separator, which
    // savesTheWholeSet checks.
    QString setDir(int id) const { return HistogramsInfo(id).dir(); }
    // A complete set holds 50 names: the information and parameter files plus 6 histogram kinds
    // times 8 channels. They are sorted so they match QDir's name-ordered listing.
    static QStringList setFileNames(int id)
    {
        QStringList names { QStringLiteral("histograms%1_information.json").arg(id),
                            QStringLiteral("histograms%1_params.json").arg(id) };
        for (const char *pattern : { "q_1d_ch%1.json", "v_1d_ch%1.json", "t_1d_ch%1.json", "qv_2d_ch%1.json",
                                     "vt_2d_ch%1.json", "tq_2d_ch%1.json" }) {
            for (int ch = 0; ch < 8; ++ch)
                names << QString::fromLatin1(pattern).arg(ch);
        }
        names.sort();
        return names;
    }
    // Gives the progress values a run over the given number of histogram files emits: 0 first,
    // then n*100/48 with integer division after the n-th file. For example, file 1 gives 2, file
    // 25 gives 52 and file 47 gives 97, and the full 48 ends the list at 100.
    static QList<int> expectedProgress(int files)
    {
        QList<int> p { 0 };
        for (int n = 1; n <= files; ++n)
            p << n * 100 / 48;
        return p;
    }
    // Takes the first argument of each captured signal, in emission order.
    static QList<int> ints(const QSignalSpy &spy)
    {
        QList<int> v;
        for (const QList<QVariant> &args : spy)
            v << args.at(0).toInt();
        return v;
    }
    // Returns an empty array when the file cannot be opened, so a missing file fails the
    // comparison instead of stopping the test.
    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // True only when the whole text was written.
    static bool writeText(const QString &path, const QByteArray &text)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    }
    // After a failed load: the live histograms with their one event and the
    // analyser's own binning (200 charge bins), which a new prepare uses.
    static void verifyNothingChanged(Analyzer &a, const Histogram1D *before)
    {
        // The analyser must still hold the very same histogram object, not just one with equal
        // counts.
        QCOMPARE(a.histograms1D[AxisType::Charge][0], before);
        QCOMPARE(before->count(), 200);
        QCOMPARE(a.analyzedEventCount(), qint64(1));
        QCOMPARE(a.peakCount(0), qint64(1));
        // A fresh prepare must still use the analyser's own binning, which shows the failed load
        // did not leave the set's parameters behind.
        QVERIFY(a.prepare(true, false));
        QCOMPARE(a.histograms1D[AxisType::Charge][0]->count(), 200);
    }
    // The warning a pool task hands to the GUI thread is shown once events
    // run; answer it and give back its text.
    static QString takeWarning()
    {
        ModalAnswerer answerer;
        answerer.answerNext();
        // Polls up to 300 times every 10 ms, about 3 s in all, processing events so that the
        // queued dialog can appear; the result is an empty string when no dialog came.
        for (int i = 0; i < 300 && !answerer.answered(); ++i)
            QTest::qWait(10);
        // Joins title and text with '|' so that one startsWith check covers both.
        return answerer.answered() ? answerer.title() + QLatin1Char('|') + answerer.text() : QString();
    }

private slots:
    void init()
    {
        m_ws = std::make_unique<TempWorkspace>();
        QVERIFY(m_ws->isValid());
        m_params = std::make_unique<Params>();
        m_params->storageParams->baseDir = m_ws->path();
        SharedObjects::params = m_params.get();
    }
    void cleanup()
    {
        // The global pointer is cleared before the object it points at is destroyed, so nothing
        // keeps pointing at freed memory.
        SharedObjects::params = nullptr;
        m_params.reset();
        m_ws.reset();
    }

    void savesTheWholeSet()
    {
        auto a = makeAnalyzer();
        QVERIFY(a);
        // Channel 0 gets one peak, and its voltage falls into the last of the 4 voltage bins, as
        // v_1d_ch0.json below shows.
        a->analyzeEvent(EventRecordBuilder(0).addSquarePulse(0, 100, 101, 510)); // 2.5 pC, 31.6 mV
        {
            Histogram1D *q = a->histograms1D[AxisType::Charge][3];
            q->set(1, 2.0);
            // Fractional out-of-range counts show how they are written: 2.5 becomes "3" and -2.5
            // becomes "-3", rounded away from zero and stored as strings.
            q->underflow = 2.5;
            q->overflow = -2.5;
            Histogram2D *qv = a->histograms2D[Hist2DType::QV][1];
            // Each cell gets i + 10*j, so the file's nesting can be read off directly: cell (2,1)
            // holds 12 and sits in the second inner array.
            for (int i = 0; i < qv->xCount(); ++i)
                for (int j = 0; j < qv->yCount(); ++j)
                    qv->set(i, j, i + 10 * j);
        }
        QSignalSpy progress(a.get(), &Analyzer::savingHistogramsProgressUpdated);
        QSignalSpy finished(a.get(), &Analyzer::savingHistogramsFinished);
        RunInfo run(7, QDate(2024, 3, 5));
        // The task form takes a RunInfo, which the information file later reports as run 7 on the
        // given date.
        QVERIFY(a->saveHistogramsTask(run));
        // There are 48 histogram files, so the list runs 0, 2, 4, 6 and so on up to 100.
        QCOMPARE(ints(progress), expectedProgress(48));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toBool(), true);
        QCOMPARE(finished[0][1].toInt(), 0);

        const QString dir = setDir(0);
        QVERIFY(dir.endsWith(QStringLiteral("histograms") + QDir::separator() + QStringLiteral("Histograms_0")
                             + QDir::separator()));
        QCOMPARE(QDir(dir).entryList(QDir::Files, QDir::Name), setFileNames(0));

        // Compact, keys in order, counts as whole text.
        QCOMPARE(
            readAll(dir + "q_1d_ch3.json"),
            QByteArray(
                R"({"Axis":"Charge","Ch.":"3","Out of Max.":"-3","Out of Min.":"3","Values":[0,2,0,0,0]})"));
        QCOMPARE(
            readAll(dir + "q_1d_ch0.json"),
            QByteArray(
                R"({"Axis":"Charge","Ch.":"0","Out of Max.":"0","Out of Min.":"0","Values":[1,0,0,0,0]})"));
        QCOMPARE(
            readAll(dir + "v_1d_ch0.json"),
            QByteArray(
                R"({"Axis":"Voltage","Ch.":"0","Out of Max.":"0","Out of Min.":"0","Values":[0,0,0,1]})"));
        const QByteArray t = readAll(dir + "t_1d_ch7.json");
        QVERIFY(t.startsWith(R"({"Axis":"Time","Ch.":"7","Out of Max.":"0","Out of Min.":"0","Values":[0,)"));
        // One inner array per Y bin, X bins within.
        QCOMPARE(
            readAll(dir + "qv_2d_ch1.json"),
            QByteArray(
                R"({"Ch.":"1","Values":[[0,1,2,3,4],[10,11,12,13,14],[20,21,22,23,24],[30,31,32,33,34]],)"
                R"("X-Axis":"Charge","Y-Axis":"Voltage"})"));
        QVERIFY(readAll(dir + "vt_2d_ch0.json").endsWith(R"("X-Axis":"Voltage","Y-Axis":"Time"})"));
        QVERIFY(readAll(dir + "tq_2d_ch0.json").endsWith(R"("X-Axis":"Time","Y-Axis":"Charge"})"));

        // The parameter file must read back through PeakBinParams::fromJson into exactly the
        // binning the analyser used.
        const QJsonObject saved = QJsonDocument::fromJson(readAll(dir + "histograms0_params.json")).object();
        PeakBinParams p;
        QVERIFY(p.fromJson(saved, false));
        QVERIFY(p == smallParams());
        QVERIFY(saved.contains(QStringLiteral("Calibration File")));

        HistogramsInfo info(0);
        QVERIFY(info.readInformation());
        QCOMPARE(info.relatedRunCount(), 1);
        int number = -1;
        QDate date;
        info.relatedRunAt(0, &number, &date);
        QCOMPARE(number, 7);
        QCOMPARE(date, QDate(2024, 3, 5));

        // The next set takes the next number.
        QVERIFY(a->saveHistograms({}));
        QVERIFY(QDir(setDir(1)).exists());
    }

    // Counts that cannot be written as a 32-bit integer: NaN makes the "Out of Min." key
    // disappear, while 1e12 is written as 2147483647, the largest 32-bit signed value.
    void oldFormatCountsAreLeftOut()
    {
        auto a = makeAnalyzer();
        QVERIFY(a);
        a->histograms1D[AxisType::Voltage][2]->underflow = std::nan("");
        a->histograms1D[AxisType::Voltage][2]->overflow = 1e12; // beyond 32 bits
        QVERIFY(a->saveHistograms({}));
        QCOMPARE(readAll(setDir(0) + "v_1d_ch2.json"),
                 QByteArray(R"({"Axis":"Voltage","Ch.":"2","Out of Max.":"2147483647","Values":[0,0,0,0]})"));
    }

    void cancelRemovesTheFolder_data()
    {
        QTest::addColumn<int>("cancelAt"); // progress at which to cancel
        // Cancel points are progress values: 2 comes after the first histogram file, and 52 after
        // the 25th, which is the first 2-D file because there are 24 1-D files.
        QTest::newRow("after the first file") << 2;
        QTest::newRow("in the 2-D files") << 52;
        QTest::newRow("after the parameters") << 0;
    }
    void cancelRemovesTheFolder()
    {
        QFETCH(int, cancelAt);
        auto a = makeAnalyzer();
        QVERIFY(a);
        QSignalSpy finished(a.get(), &Analyzer::savingHistogramsFinished);
        QSignalSpy progress(a.get(), &Analyzer::savingHistogramsProgressUpdated);
        // The receiver is the analyser itself in the same thread, so the lambda runs directly
        // inside the emit, before the next file is written.
        connect(a.get(), &Analyzer::savingHistogramsProgressUpdated, a.get(), [&a, cancelAt](int p) {
            if (p == cancelAt)
                a->cancelSavingLoading();
        });
        // A cancelled save returns false, reports failure exactly once and removes the
        // half-written set folder, while the workspace itself remains.
        QVERIFY(!a->saveHistograms({}));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toBool(), false);
        QCOMPARE(finished[0][1].toInt(), 0);
        // No progress may be emitted after the cancel point.
        QCOMPARE(ints(progress).last(), cancelAt);
        QVERIFY(!QDir(setDir(0)).exists());
        QVERIFY(QDir(m_ws->path()).exists());
    }

    void earlierCancelIsForgotten()
    {
        auto a = makeAnalyzer();
        QVERIFY(a);
        // A cancel requested while nothing is running must not stop the next save, so all 50 files
        // get written.
        a->cancelSavingLoading();
        QVERIFY(a->saveHistograms({}));
        QCOMPARE(QDir(setDir(0)).entryList(QDir::Files).size(), 50);
    }

    // A directory standing where a file is to be written makes that write
    // fail, whoever runs the test.
    void failedWriteRemovesTheFolder_data()
    {
        QTest::addColumn<int>("blockAt"); // progress after which to block
        QTest::addColumn<QString>("file"); // the file blocked
        QTest::newRow("parameters") << 0 << "histograms0_params.json";
        // Progress 10 is reached after 5 files (500/48 rounds down to 10), so the sixth file is
        // blocked, and the row expects that to be t_1d_ch5; likewise 97 is reached after 47 files,
        // which leaves only the last one.
        QTest::newRow("sixth time file") << 10 << "t_1d_ch5.json";
        QTest::newRow("last file") << 97 << "tq_2d_ch7.json";
    }
    void failedWriteRemovesTheFolder()
    {
        QFETCH(int, blockAt);
        QFETCH(QString, file);
        auto a = makeAnalyzer();
        QVERIFY(a);
        QSignalSpy finished(a.get(), &Analyzer::savingHistogramsFinished);
        QSignalSpy progress(a.get(), &Analyzer::savingHistogramsProgressUpdated);
        const QString dir = setDir(0);
        connect(a.get(), &Analyzer::savingHistogramsProgressUpdated, a.get(), [&](int p) {
            if (p == blockAt)
                QDir().mkpath(dir + file + QStringLiteral("/x"));
        });
        QVERIFY(!a->saveHistograms({}));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toBool(), false);
        QCOMPARE(ints(progress).last(), blockAt);
        QVERIFY(!QDir(dir).exists());
        const QString warning = takeWarning();
        QVERIFY2(warning.startsWith(QStringLiteral("warning|interrupted. could not ")), qPrintable(warning));
        // The warning ends with the name of the file that could not be written, followed by a full
        // stop.
        QVERIFY(warning.endsWith(file + QLatin1Char('.')));
    }

    void missingInformationFileFailsTheSave()
    {
        // A file where the histograms folder belongs: no set folder can be made.
        QVERIFY(m_ws->writeFile(QStringLiteral("histograms"), "not a folder"));
        auto a = makeAnalyzer();
        QVERIFY(a);
        QSignalSpy finished(a.get(), &Analyzer::savingHistogramsFinished);
        QSignalSpy progress(a.get(), &Analyzer::savingHistogramsProgressUpdated);
        // No progress is expected because the set folder cannot be created, and the blocking file
        // must be left untouched.
        QVERIFY(!a->saveHistograms({}));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toBool(), false);
        QCOMPARE(progress.size(), 0);
        QCOMPARE(m_ws->readFile(QStringLiteral("histograms")), QByteArray("not a folder"));
        QVERIFY(takeWarning().startsWith(QStringLiteral("warning|could not open ")));
    }

    void saveWithoutHistogramsFails()
    {
        // An analyser without histograms must still report the save as finished once, return false
        // and create no folder.
        Analyzer a; // never prepared
        QSignalSpy finished(&a, &Analyzer::savingHistogramsFinished);
        QVERIFY(!a.saveHistograms({}));
        QCOMPARE(finished.size(), 1);
        QVERIFY(!QDir(setDir(0)).exists());
    }

    void loadsASavedSet()
    {
        auto source = makeAnalyzer();
        QVERIFY(source);
        // Three events, each with pulses on channels 0 and 4.
        for (int i = 0; i < 3; ++i)
            source->analyzeEvent(
                EventRecordBuilder(0).addSquarePulse(0, 100, 101, 510).addSquarePulse(4, 110, 111, 510));
        source->histograms1D[AxisType::Time][4]->underflow = 2.5;
        source->histograms1D[AxisType::Charge][4]->overflow = 4;
        QVERIFY(source->saveHistograms({}));

        PeakBinParams other;
        // A different charge width, so that a successful load visibly replaces the binning.
        other.chargeWidth = 5e-12;
        auto a = makeAnalyzer(other);
        QVERIFY(a);
        // Analysed before loading; the load resets the event count to 0.
        a->analyzeEvent(EventRecordBuilder(0));
        QSignalSpy progress(a.get(), &Analyzer::loadingHistogramsProgressUpdated);
        QSignalSpy finished(a.get(), &Analyzer::loadingHistogramsFinished);
        QVERIFY(a->loadHistograms(setDir(0), 0));
        QCOMPARE(ints(progress), expectedProgress(48));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toBool(), true);
        QCOMPARE(a->analyzedEventCount(), qint64(0));
        // The integer index addresses both the three 1-D axes and the three 2-D kinds.
        for (int axis = 0; axis < 3; ++axis) {
            for (int ch = 0; ch < 8; ++ch) {
                const Histogram1D *h = a->histograms1D[axis][ch];
                const Histogram1D *s = source->histograms1D[axis][ch];
                QCOMPARE(h->count(), s->count());
                QCOMPARE(h->min(), s->min());
                QCOMPARE(h->width(), s->width());
                for (int i = 0; i < h->count(); ++i)
                    QCOMPARE(h->value(i), s->value(i));
                const Histogram2D *h2 = a->histograms2D[axis][ch];
                const Histogram2D *s2 = source->histograms2D[axis][ch];
                QCOMPARE(h2->xCount(), s2->xCount());
                QCOMPARE(h2->yCount(), s2->yCount());
                for (int i = 0; i < h2->xCount(); ++i)
                    for (int j = 0; j < h2->yCount(); ++j)
                        QCOMPARE(h2->value(i, j), s2->value(i, j));
            }
        }
        // 2.5 was saved as the text "3", so 3.0 comes back.
        QCOMPARE(a->histograms1D[AxisType::Time][4]->underflow, 3.0);
        QCOMPARE(a->histograms1D[AxisType::Charge][4]->overflow, 4.0);
        QCOMPARE(a->peakCount(4), qint64(3));
        // The set's parameters are now the analyser's: events bin by them.
        a->analyzeEvent(EventRecordBuilder(0).addSquarePulse(0, 100, 101, 510));
        // 3 peaks come from the set and 1 from the new event.
        QCOMPARE(a->peakCount(0), qint64(4));
    }

    void loadsOldAndOddFiles()
    {
        auto source = makeAnalyzer();
        QVERIFY(source);
        QVERIFY(source->saveHistograms({}));
        const QString dir = setDir(0);
        // This file has no out-of-range keys and only two values, so both counts become NaN and
        // the remaining bins of the 5 read as 0.
        QVERIFY(writeText(dir + "q_1d_ch0.json", R"({"Ch.":"0","Values":[1,2]})"));
        // The count stays at 5 from the parameter file and the extra values are dropped; "abc" and
        // the plain number 7 both read as 0, not NaN.
        QVERIFY(writeText(dir + "q_1d_ch1.json",
                          R"({"Out of Min.":"abc","Out of Max.":7,"Values":[1,2,3,4,5,6,7]})"));
        // A numeric string is accepted for a count, while a string or null among the values reads
        // as 0.
        QVERIFY(writeText(dir + "q_1d_ch2.json", R"({"Out of Min.":"-12","Values":[1,"2",null,4.5]})"));
        // Inner arrays are Y bins: [1,2] fills y=0, [3] fills x=0 of y=1, and the non-array "x"
        // leaves y=2 at zero.
        QVERIFY(writeText(dir + "qv_2d_ch0.json", R"({"Values":[[1,2],[3],"x"]})"));

        auto a = makeAnalyzer();
        QVERIFY(a);
        QVERIFY(a->loadHistograms(dir, 0));
        const Histogram1D *q0 = a->histograms1D[AxisType::Charge][0];
        QVERIFY(std::isnan(q0->underflow));
        QVERIFY(std::isnan(q0->overflow));
        QCOMPARE(q0->value(0), 1.0);
        QCOMPARE(q0->value(1), 2.0);
        QCOMPARE(q0->value(4), 0.0);
        const Histogram1D *q1 = a->histograms1D[AxisType::Charge][1];
        QCOMPARE(q1->underflow, 0.0);
        QCOMPARE(q1->overflow, 0.0);
        QCOMPARE(q1->count(), 5);
        QCOMPARE(q1->value(4), 5.0);
        const Histogram1D *q2 = a->histograms1D[AxisType::Charge][2];
        QCOMPARE(q2->underflow, -12.0);
        QVERIFY(std::isnan(q2->overflow));
        QCOMPARE(q2->value(1), 0.0);
        QCOMPARE(q2->value(2), 0.0);
        QCOMPARE(q2->value(3), 4.5);
        const Histogram2D *qv = a->histograms2D[Hist2DType::QV][0];
        QCOMPARE(qv->value(0, 0), 1.0);
        QCOMPARE(qv->value(1, 0), 2.0);
        QCOMPARE(qv->value(0, 1), 3.0);
        QCOMPARE(qv->value(1, 1), 0.0);
        QCOMPARE(qv->value(0, 2), 0.0);

        // Saved again, the unknown counts stay unknown.
        QVERIFY(a->saveHistograms({}));
        // The new set is number 1, since set 0 is still there.
        const QJsonObject again = QJsonDocument::fromJson(readAll(setDir(1) + "q_1d_ch0.json")).object();
        QVERIFY(!again.contains(QStringLiteral("Out of Min.")));
        QVERIFY(!again.contains(QStringLiteral("Out of Max.")));
        QCOMPARE(again.value(QStringLiteral("Values")).toArray().size(), 5);
    }

    // The "%1%2" in the folder name must survive as literal text; a path built with QString::arg
    // would substitute into it.
    void loadsFromAFolderWithPlaceholdersInItsName()
    {
        auto source = makeAnalyzer();
        QVERIFY(source);
        source->analyzeEvent(EventRecordBuilder(0).addSquarePulse(0, 100, 101, 510));
        QVERIFY(source->saveHistograms({}));
        QString saved = setDir(0);
        // Drops the trailing separator so that the folder itself can be renamed.
        saved.chop(1);
        const QString odd = saved + QStringLiteral("_%1%2");
        QVERIFY(QDir().rename(saved, odd));

        // Starts with default binning (200 charge bins), so 5 bins after loading show that the
        // set's parameters were taken.
        auto a = makeAnalyzer(PeakBinParams());
        QVERIFY(a);
        QSignalSpy finished(a.get(), &Analyzer::loadingHistogramsFinished);
        QVERIFY(a->loadHistograms(odd + QLatin1Char('/'), 0));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toBool(), true);
        QCOMPARE(a->histograms1D[AxisType::Charge][0]->count(), 5);
        QCOMPARE(a->peakCount(0), qint64(1));
    }

    void missingOrBrokenFileEndsTheLoad_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content"); // empty: the file is removed
        QTest::addColumn<int>("filesRead");
        QTest::addColumn<QString>("warning");
        // filesRead counts the histogram files read before the broken one. Time files come first,
        // so 4 files precede t_1d_ch4, v_1d_ch0 follows all 8 time files, and tq_2d_ch7 is the
        // 48th and last file.
        QTest::newRow("fifth file missing") << "t_1d_ch4.json" << QByteArray() << 4 << "could not open";
        QTest::newRow("not JSON") << "v_1d_ch0.json" << QByteArray("{\"Values\":[1,2") << 8
                                  << "could not read";
        QTest::newRow("JSON but no object")
            << "tq_2d_ch7.json" << QByteArray("[1,2]") << 47 << "could not read";
    }
    void missingOrBrokenFileEndsTheLoad()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(int, filesRead);
        QFETCH(QString, warning);
        auto source = makeAnalyzer();
        QVERIFY(source);
        source->analyzeEvent(EventRecordBuilder(0).addSquarePulse(0, 100, 101, 510));
        QVERIFY(source->saveHistograms({}));
        const QString dir = setDir(0);
        if (content.isEmpty())
            QVERIFY(QFile::remove(dir + file));
        else
            QVERIFY(writeText(dir + file, content));

        PeakBinParams other; // 200 charge bins
        auto a = makeAnalyzer(other);
        QVERIFY(a);
        // One event with a peak on channel 0, which must survive the failed load.
        a->analyzeEvent(EventRecordBuilder(0).addSquarePulse(0, 100, 101, 510));
        const Histogram1D *before = a->histograms1D[AxisType::Charge][0];
        QSignalSpy progress(a.get(), &Analyzer::loadingHistogramsProgressUpdated);
        QSignalSpy finished(a.get(), &Analyzer::loadingHistogramsFinished);
        QVERIFY(!a->loadHistograms(dir, 0));
        QCOMPARE(ints(progress), expectedProgress(filesRead));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toBool(), false);
        // Nothing of the set was taken.
        verifyNothingChanged(*a, before);
        // The QCOMPAREs in verifyNothingChanged only return from the helper, so a failure there is
        // caught here before the test waits for a warning.
        if (QTest::currentTestFailed())
            return;
        const QString shown = takeWarning();
        QVERIFY2(shown.startsWith(QStringLiteral("warning|interrupted. ") + warning), qPrintable(shown));
        QVERIFY(shown.endsWith(file + QLatin1Char('.')));
    }

    // A parameter file that cannot bin the set fails the load before
    // anything of the analyser changes.
    void badParametersChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("garbage");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("zero width") << QByteArray(
            R"j({"Min. Charge (pC)":0,"Max. Charge (pC)":10,"Charge Width (pC)":0,)j"
            R"j("Min. Voltage (mV)":0,"Max. Voltage (mV)":40,"Voltage Width (mV)":10,)j"
            R"j("Min. Time (ns)":"0","Max. Time (ns)":"30","Time Width (ns)":"10"})j");
        // A 10000 pC range in steps of 1e-5 pC would need 1e9 bins; time values in these rows are
        // written as strings.
        QTest::newRow("a billion bins")
            << QByteArray(R"j({"Min. Charge (pC)":-5000,"Max. Charge (pC)":5000,"Charge Width (pC)":1e-5,)j"
                          R"j("Min. Voltage (mV)":0,"Max. Voltage (mV)":40,"Voltage Width (mV)":10,)j"
                          R"j("Min. Time (ns)":"0","Max. Time (ns)":"30","Time Width (ns)":"10"})j");
        QTest::newRow("time width 0")
            << QByteArray(R"j({"Min. Charge (pC)":0,"Max. Charge (pC)":10,"Charge Width (pC)":2,)j"
                          R"j("Min. Voltage (mV)":0,"Max. Voltage (mV)":40,"Voltage Width (mV)":10,)j"
                          R"j("Min. Time (ns)":"0","Max. Time (ns)":"30","Time Width (ns)":"0"})j");
    }
    void badParametersChangeNothing()
    {
        QFETCH(QByteArray, content);
        auto source = makeAnalyzer();
        QVERIFY(source);
        QVERIFY(source->saveHistograms({}));
        const QString dir = setDir(0);
        if (content.isEmpty())
            QVERIFY(QFile::remove(dir + "histograms0_params.json"));
        else
            QVERIFY(writeText(dir + "histograms0_params.json", content));

        PeakBinParams other; // 200 charge bins
        auto a = makeAnalyzer(other);
        QVERIFY(a);
        a->analyzeEvent(EventRecordBuilder(0).addSquarePulse(0, 100, 101, 510));
        const Histogram1D *before = a->histograms1D[AxisType::Charge][0];
        QSignalSpy finished(a.get(), &Analyzer::loadingHistogramsFinished);
        QVERIFY(!a->loadHistograms(dir, 0));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toBool(), false);
        verifyNothingChanged(*a, before);
        if (QTest::currentTestFailed())
            return;
        const QString shown = takeWarning();
        QVERIFY2(shown.startsWith(QStringLiteral("warning|interrupted. could not ")), qPrintable(shown));
        QVERIFY(shown.endsWith(QStringLiteral("histograms0_params.json.")));
    }

    void parametersBeyondTheLimitsAreClamped()
    {
        auto source = makeAnalyzer();
        QVERIFY(source);
        QVERIFY(source->saveHistograms({}));
        const QString dir = setDir(0);
        QJsonObject object = QJsonDocument::fromJson(readAll(dir + "histograms0_params.json")).object();
        object.insert(QStringLiteral("Min. Charge (pC)"), -6000);
        object.insert(QStringLiteral("Charge Width (pC)"), 2);
        // Written back through QJsonDocument, so the text's formatting differs from what the
        // analyser writes.
        QVERIFY(writeText(dir + "histograms0_params.json", QJsonDocument(object).toJson()));
        auto a = makeAnalyzer();
        QVERIFY(a);
        QVERIFY(a->loadHistograms(dir, 0));
        // A charge minimum of -6000 pC comes back as -5.202e-9. The TQ histogram's Y axis is
        // charge, so it gets the same minimum.
        QCOMPARE(a->histograms1D[AxisType::Charge][0]->min(), -5.202e-9);
        QCOMPARE(a->histograms2D[Hist2DType::TQ][0]->yMin(), -5.202e-9);
    }
};

VZ_TEST_MAIN(TestHistogramSets)
#include "tst_histogramsets.moc"
