#include "listupeventworker.h"
#include "loadingdataworker.h"
#include "loadinghandler.h"
#include "replayfixture.h"
#include "tempworkspace.h"
#include "testmain.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMutexLocker>
#include <QSignalSpy>

namespace {

const int recordSize = EventRecordBuilder::recordSize;

// Search results as plain lists.
QMap<QString, QList<int>> results(const LoadingHandler &handler)
{
    QMap<QString, QList<int>> out;
    for (auto it = handler.matches().cbegin(); it != handler.matches().cend(); ++it)
        out.insert(it.key(), *it.value());
    return out;
}

} // namespace

class TestLoadingHandler : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<Analyzer> makeAnalyzer() { return makeTestAnalyzer(analyzerTestParams(), 1e-9); }
    // Passes the records whose channel-1 pulse is higher than 0.045 V.
    void setVoltageCut(Analyzer &a)
    {
        QList<bool> off(8, false), on = off;
        on[1] = true;
        QList<double> zero(8, 0.0), min = zero;
        min[1] = 0.045;
        a.setChargeFilter(off, zero, off, zero);
        a.setVoltageFilter(on, min, off, zero);
        a.setTimeFilter(off, zero, off, zero);
    }
    // A handler with nothing to read can end before a spy on finished()
    // would start waiting, so the thread's state is what is waited for.
    void runToEnd(LoadingHandler &handler)
    {
        handler.start();
        QTRY_VERIFY_WITH_TIMEOUT(handler.isFinished(), 60000);
    }

    // The emitted percentages never decrease and end at 100.
    void risesTo100(const QSignalSpy &progress)
    {
        QVERIFY(!progress.isEmpty());
        int previous = 0;
        for (const QList<QVariant> &args : progress) {
            QVERIFY(args[0].toInt() >= previous);
            previous = args[0].toInt();
        }
        QCOMPARE(previous, 100);
    }

    // Runs the handler and cancels it from this thread, as the owner's
    // Cancel button does, once the overall progress has reached percent.
    void runAndCancelAt(LoadingHandler &handler, int percent)
    {
        // The handler object lives in this thread, so it is the context: a
        // report still queued when it is gone is dropped with it.
        connect(&handler, &LoadingHandler::progressUpdated, &handler, [&handler, percent](int progress) {
            if (progress >= percent && handler.isRunning())
                handler.cancel();
        });
        handler.start();
        QTRY_VERIFY_WITH_TIMEOUT(handler.isFinished(), 60000);
    }

private slots:
    void replayFillsWhatDirectAnalysisFills_data()
    {
        QTest::addColumn<int>("workers");
        QTest::newRow("one worker") << 1;
        QTest::newRow("four workers") << 4;
    }
    void replayFillsWhatDirectAnalysisFills()
    {
        QFETCH(int, workers);
        TempWorkspace ws;
        // 10 records (ranges 2, 2, 2, 4), 3 (last worker alone), an empty
        // file, a missing one, 200 records (several chunks per worker) and
        // 5 records with a trailing partial one.
        const QList<int> sizes { 10, 3, 0, -1, 200, 5 };
        QStringList files;
        int next = 0;
        for (int i = 0; i < sizes.size(); ++i) {
            const QString name = QStringLiteral("20261214_1_%1.raw").arg(i);
            files << ws.filePath(name);
            if (sizes[i] < 0)
                continue;
            QByteArray bytes = replayRecords(next, sizes[i]);
            next += sizes[i];
            if (i == sizes.size() - 1)
                bytes += replayRecord(999).left(recordSize - 1);
            QVERIFY(ws.writeFile(name, bytes));
        }

        auto replayed = makeAnalyzer();
        auto direct = makeAnalyzer();
        QVERIFY(replayed && direct);
        for (int n = 0; n < next; ++n)
            direct->analyzeEvent(replayRecord(n));

        LoadingHandler handler(replayed.get(), files, workers);
        QSignalSpy progress(&handler, &LoadingHandler::progressUpdated);
        runToEnd(handler);
        QCOMPARE(replayed->analyzedEventCount(), qint64(next));
        QString where;
        QVERIFY2(sameHistograms(*replayed, *direct, &where), qPrintable(where));
        QVERIFY(replayed->totalPeakCount() > next);
        // The pulse view has a whole record of the run to show.
        QCOMPARE(replayed->lastRaw.size(), recordSize);

        risesTo100(progress);
    }

    void searchNumbersRecordsAcrossFilesAndRuns()
    {
        TempWorkspace ws;
        // Run 7 of one day: file 0 with 10 records, file 1 with 6; then
        // run 8 with 9 records; then run 9 with a file whose name names
        // another run: a file counts under the run it is given with.
        struct File
        {
            QString name;
            int first, count;
            int run;
        };
        const QDate day(2026, 12, 13);
        const QList<File> layout { { "20261213_7_0.raw", 0, 10, 7 },
                                   { "20261213_7_1.raw", 10, 6, 7 },
                                   { "20261213_8_0.raw", 16, 9, 8 },
                                   { "20261213_8_1.raw", 25, 4, 9 } };
        QList<RunFiles> runs;
        for (const File &f : layout) {
            QVERIFY(ws.writeFile(f.name, replayRecords(f.first, f.count)));
            if (runs.isEmpty() || runs.last().number != f.run)
                runs.append(RunFiles { day, f.run, {} });
            runs.last().rawFiles << ws.filePath(f.name);
        }
        auto analyzer = makeAnalyzer();
        QVERIFY(analyzer);
        setVoltageCut(*analyzer);

        // What passes, counted per run from each run's first record.
        QMap<QString, QList<int>> expected;
        const QStringList keys { "20261213_7", "20261213_7", "20261213_8", "20261213_9" };
        const QList<int> bases { 0, 10, 0, 0 };
        for (int f = 0; f < layout.size(); ++f) {
            QList<int> &list = expected[keys[f]];
            for (int j = 0; j < layout[f].count; ++j) {
                if (analyzer->passesFilter(replayRecord(layout[f].first + j)))
                    list << bases[f] + j;
            }
        }
        QVERIFY(expected["20261213_7"].size() > 3 && expected["20261213_7"].size() < 16);
        QVERIFY(expected["20261213_7"].last() >= 10);

        LoadingHandler handler(analyzer.get(), runs, 4);
        handler.mode = LoadingHandler::Search;
        runToEnd(handler);
        QCOMPARE(results(handler), expected);
    }

    void workerReadsItsRangeOnly()
    {
        TempWorkspace ws;
        QVERIFY(ws.writeFile("20261213_7_1.raw", replayRecords(0, 10)));
        auto analyzer = makeAnalyzer();
        QVERIFY(analyzer);
        setVoltageCut(*analyzer);
        QList<int> expected;
        for (int n = 4; n < 9; ++n) {
            if (analyzer->passesFilter(replayRecord(n)))
                expected << 100 + n;
        }
        ListUpEventWorker worker(100, ws.filePath("20261213_7_1.raw"), 4 * qint64(recordSize),
                                 5 * qint64(recordSize), analyzer.get());
        worker.start();
        QVERIFY(worker.wait(30000));
        QCOMPARE(worker.found(), expected);
        QCOMPARE(worker.progress(), 100);
    }

    void workerEndsAtAShortRead()
    {
        // The range was measured on a longer file: the worker analyses the
        // whole records there are and ends instead of waiting for more.
        TempWorkspace ws;
        QVERIFY(ws.writeFile("20261213_7_0.raw", replayRecords(0, 3) + QByteArray(100, '\x01')));
        auto analyzer = makeAnalyzer();
        QVERIFY(analyzer);
        LoadingDataWorker worker(ws.filePath("20261213_7_0.raw"), 0, 10 * qint64(recordSize), analyzer.get());
        worker.start();
        QVERIFY(worker.wait(30000));
        QCOMPARE(analyzer->analyzedEventCount(), qint64(3));
        QCOMPARE(worker.progress(), 30);
    }

    void progressEndsAt100WhenTheLastFileHasNoRecord_data()
    {
        // Bytes of each file; the last one holds no whole record.
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<int>("workers");
        QTest::newRow("one empty file") << QList<int> { 0 } << 1;
        QTest::newRow("records, then an empty file") << QList<int> { 3 * recordSize, 0 } << 4;
        QTest::newRow("records, then a torn record") << QList<int> { 2 * recordSize, recordSize - 1 } << 2;
        QTest::newRow("two files of torn records") << QList<int> { 100, 16000 } << 4;
    }
    void progressEndsAt100WhenTheLastFileHasNoRecord()
    {
        QFETCH(QList<int>, sizes);
        QFETCH(int, workers);
        TempWorkspace ws;
        QStringList files;
        qint64 whole = 0;
        for (int i = 0; i < sizes.size(); ++i) {
            const QString name = QStringLiteral("20261214_4_%1.raw").arg(i);
            const QByteArray bytes = replayRecords(0, sizes[i] / recordSize + 1).left(sizes[i]);
            QVERIFY(ws.writeFile(name, bytes));
            files << ws.filePath(name);
            whole += sizes[i] / recordSize;
        }
        auto analyzer = makeAnalyzer();
        QVERIFY(analyzer);
        LoadingHandler handler(analyzer.get(), files, workers);
        QSignalSpy progress(&handler, &LoadingHandler::progressUpdated);
        runToEnd(handler);
        QCOMPARE(analyzer->analyzedEventCount(), whole);
        risesTo100(progress);
    }

    void emptyListFinishesAtOnce()
    {
        auto analyzer = makeAnalyzer();
        QVERIFY(analyzer);
        LoadingHandler handler(analyzer.get(), QStringList(), 4);
        QSignalSpy progress(&handler, &LoadingHandler::progressUpdated);
        runToEnd(handler);
        QCOMPARE(progress.size(), 0);
        QCOMPARE(analyzer->analyzedEventCount(), qint64(0));
    }

    void cancelledSearchKeepsFinishedFilesOnly()
    {
        TempWorkspace ws;
        QVERIFY(ws.writeFile("20261213_7_0.raw", replayRecords(0, 12)));
        QVERIFY(writeEndlessFile(ws.filePath("20261213_7_1.raw")));
        QVERIFY(ws.writeFile("20261213_9_0.raw", replayRecords(0, 12)));
        auto analyzer = makeAnalyzer();
        QVERIFY(analyzer);
        setVoltageCut(*analyzer);
        QList<int> firstFile;
        for (int n = 0; n < 12; ++n) {
            if (analyzer->passesFilter(replayRecord(n)))
                firstFile << n;
        }
        QVERIFY(!firstFile.isEmpty());

        const QDate day(2026, 12, 13);
        const QList<RunFiles> runs {
            { day, 7, { ws.filePath("20261213_7_0.raw"), ws.filePath("20261213_7_1.raw") } },
            { day, 9, { ws.filePath("20261213_9_0.raw") } }
        };
        LoadingHandler handler(analyzer.get(), runs, 4);
        handler.mode = LoadingHandler::Search;
        // Under way in the second file.
        runAndCancelAt(handler, 34);
        QCOMPARE(results(handler), (QMap<QString, QList<int>> { { "20261213_7", firstFile } }));
    }

    void cancelFromTheHandlersOwnThreadEndsIt()
    {
        TempWorkspace ws;
        QVERIFY(writeEndlessFile(ws.filePath("20261214_2_0.raw")));
        auto analyzer = makeAnalyzer();
        QVERIFY(analyzer);
        LoadingHandler handler(analyzer.get(), { ws.filePath("20261214_2_0.raw") }, 4);
        connect(&handler, &LoadingHandler::progressUpdated, &handler, &LoadingHandler::cancel,
                Qt::DirectConnection);
        runToEnd(handler);
        QVERIFY(analyzer->analyzedEventCount() < 1000000);
    }

    void cancelledReplayKeepsWhatWasReplayed()
    {
        TempWorkspace ws;
        QVERIFY(ws.writeFile("20261214_2_0.raw", replayRecords(0, 20)));
        QVERIFY(writeEndlessFile(ws.filePath("20261214_2_1.raw")));
        auto replayed = makeAnalyzer();
        auto direct = makeAnalyzer();
        QVERIFY(replayed && direct);
        for (int n = 0; n < 20; ++n)
            direct->analyzeEvent(replayRecord(n));

        LoadingHandler handler(replayed.get(),
                               { ws.filePath("20261214_2_0.raw"), ws.filePath("20261214_2_1.raw") }, 4);
        // Under way in the second file.
        runAndCancelAt(handler, 51);
        // The zero records of the second file carry no pulse: every count
        // is the first file's, and the events read of the second are
        // counted as analysed, far fewer than it holds.
        const qint64 events = replayed->analyzedEventCount();
        QVERIFY(events > 20);
        QVERIFY(events < 20 + 1000000);
        QString where;
        QVERIFY2(sameHistograms(*replayed, *direct, &where), qPrintable(where));
    }
    void histogramsReadDuringAReplayHoldWholeEvents()
    {
        TempWorkspace ws;
        // A pulse on every channel of every record: each event adds one
        // count to each channel's charge and voltage histograms.
        QByteArray records;
        for (int n = 0; n < 256; ++n) {
            EventRecordBuilder b(0);
            for (int ch = 0; ch < 8; ++ch)
                b.addSquarePulse(ch, 100 + ch, 105 + ch + n % 7, 300 + (n * 37 + ch * 101) % 600);
            records += b.record();
        }
        QVERIFY(ws.writeFile("20261215_1_0.raw", records));
        // The same file over and over: far more than the test watches.
        auto analyzer = makeAnalyzer();
        QVERIFY(analyzer);
        LoadingHandler handler(analyzer.get(), QStringList(1000, ws.filePath("20261215_1_0.raw")), 4);
        handler.start();

        // What a graph window copies, read as the GUI thread reads it: under
        // the histogram lock, while the workers fill.
        const auto wholeEvents = [&analyzer](double *events) {
            QMutexLocker lock(&analyzer->histogramMutex);
            QList<double> totals;
            for (int axis : { AxisType::Charge, AxisType::Voltage }) {
                for (const Histogram1D *h : std::as_const(analyzer->histograms1D)[axis]) {
                    double total = h->underflow + h->overflow;
                    for (int i = 0; i < h->count(); ++i)
                        total += h->value(i);
                    totals << total;
                }
            }
            *events = totals.first();
            return totals.count(totals.first()) == totals.size();
        };
        int changes = 0;
        double seen = 0;
        QDeadlineTimer deadline(120000);
        while (changes < 50 && handler.isRunning() && !deadline.hasExpired()) {
            double events = 0;
            if (!wholeEvents(&events)) {
                handler.cancel();
                QFAIL("a copy of the histograms held part of an event");
            }
            if (events != seen)
                ++changes;
            seen = events;
            QThread::yieldCurrentThread();
        }
        handler.cancel();
        QVERIFY2(changes >= 50, "the replay was not seen filling the histograms");
        double events = 0;
        QVERIFY(wholeEvents(&events));
        QCOMPARE(qint64(events), analyzer->analyzedEventCount());
    }
};

VZ_TEST_MAIN(TestLoadingHandler)
#include "tst_loadinghandler.moc"
