/*
 * Feeds ClbGenerator synthetic event records whose per-cell and per-sample offsets are known whole
 * numbers. For an event count n, each test sends 2n cell-stage records and then n sample-stage
 * records to a generator of its own. The tests check that progress reaches 50 when the cell stage
 * ends, and 100 with a single completed signal when the sample stage ends. They also check that a
 * saved table read back through CalibrationTable returns every offset exactly, that the progress
 * arithmetic holds for counts beyond 32 bits, and that short records and non-positive counts are
 * ignored.
 */
#include "calibrationtable.h"
#include "clbgenerator.h"
#include "eventrecordbuilder.h"
#include "tempworkspace.h"
#include "testmain.h"

#include <QSignalSpy>

namespace {

// Known offsets in whole ADC counts, so means of them are exact.
int cellOffset(int ch, int cell, int round)
{
    // For non-negative arguments the remainder lies in 0..400, so offsets span -200..200; for
    // example ch 1, cell 2, round 0 gives 37 + 26 = 63, and 63 - 200 = -137.
    return (ch * 37 + cell * 13 + round * 7) % 401 - 200;
}

int sampleOffset(int ch, int index, int round)
{
    // Spans -30..30; for example ch 0, index 1, round 0 gives 11 - 30 = -19.
    return (ch * 5 + index * 11 + round * 3) % 61 - 30;
}

// Each channel's stop cell is base plus its own shift; the last shift makes
// the stop word negative, which must count modulo 1024.
int stopWord(int ch, int base)
{
    // With base 0, channel 1 stops at 131 while the last channel's word is -300.
    return ch == channelCount - 1 ? base - 300 : base + 131 * ch;
}

// One record with stop cells base (+ shift): every sample is its cell's offset,
// plus its position's offset when withSamples.
QByteArray record(int base, bool withSamples, int round)
{
    EventRecordBuilder builder;
    for (int ch = 0; ch < channelCount; ++ch) {
        const int stop = stopWord(ch, base);
        builder.setStopCell(ch, stop);
        for (int i = firstSample; i <= lastSample; ++i) {
            // Sample i sits at cell stop + i - 1. C++ % keeps the sign of a negative left side, so
            // cellCount is added and the remainder taken again: stop -300 with i = 1 gives -300,
            // which becomes cellCount - 300 rather than a negative index.
            const int cell = ((stop + i - 1) % cellCount + cellCount) % cellCount;
            int value = cellOffset(ch, cell, round);
            if (withSamples)
                value += sampleOffset(ch, i, round);
            builder.setSample(ch, i, qint16(value));
        }
    }
    return builder.record();
}

// Stop cells 0 and 512 in turn: event 2k leaves the least-hit cells at k hits,
// so the cell stage of n events ends exactly at event 2n.
struct Feed
{
    // Both bases are built once per round: cells carry only cell offsets, while samples carry the
    // same cell terms plus sampleOffset, so the sample stage can isolate the position term.
    explicit Feed(int round)
        : cells { record(0, false, round), record(512, false, round) }, samples { record(0, true, round),
                                                                                  record(512, true, round) }
    {
    }
    // Indexed by event % 2: odd events use base 512, even events base 0.
    QByteArray cells[2];
    QByteArray samples[2];
};

} // namespace

class TestClbGenerator : public QObject
{
    Q_OBJECT
private slots:
    void progressAndCompletionAtTheirEvents_data();
    void progressAndCompletionAtTheirEvents();
    void offsetsComeBackExactly();
    void progressCountsInSixtyFourBits_data();
    void progressCountsInSixtyFourBits();
    void shortRecordAndNonPositiveCountIgnored();
};

void TestClbGenerator::progressAndCompletionAtTheirEvents_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("beforeCellStageEnds"); // progress after event 2n - 1
    QTest::addColumn<int>("halfOfSampleStage"); // progress after event 2n + n / 2

    // With n = 1, event 2n - 1 is the first event and n / 2 is 0, so the halfway check falls on
    // event 2, the end of the cell stage, where progress is 50.
    QTest::newRow("one event each") << 1 << 0 << 50;
    QTest::newRow("four") << 4 << 37 << 75;
    QTest::newRow("thousand") << 1000 << 49 << 75;
}

void TestClbGenerator::progressAndCompletionAtTheirEvents()
{
    QFETCH(int, n);
    QFETCH(int, beforeCellStageEnds);
    QFETCH(int, halfOfSampleStage);

    const Feed feed(0);
    ClbGenerator generator;
    generator.setEventCount(n);
    QSignalSpy progress(&generator, &ClbGenerator::progressUpdated);
    QSignalSpy completed(&generator, &ClbGenerator::completed);

    // Goes on for n + 2 sample records after completion at event 3n, to show that late events
    // neither complete again nor emit more progress.
    for (int event = 1; event <= 4 * n + 2; ++event) {
        const bool cellStage = event <= 2 * n;
        generator.analyzeEvent(cellStage ? feed.cells[event % 2] : feed.samples[event % 2]);
        if (event == 2 * n - 1)
            QCOMPARE(generator.getProgress(), beforeCellStageEnds);
        if (event == 2 * n) {
            QCOMPARE(generator.getProgress(), 50);
            // progress.last() holds the latest emitted progressUpdated value, so the signal, and
            // not only the getter, must carry 50.
            QCOMPARE(progress.last().at(0).toInt(), 50);
        }
        if (event == 2 * n + n / 2)
            QCOMPARE(generator.getProgress(), halfOfSampleStage);
        if (event == 3 * n - 1) {
            QVERIFY(!generator.isCompleted());
            QCOMPARE(completed.count(), 0);
        }
        if (event == 3 * n) {
            QVERIFY(generator.isCompleted());
            QCOMPARE(completed.count(), 1);
            QCOMPARE(progress.last().at(0).toInt(), 100);
        }
    }
    // Events after completion signal nothing more.
    QCOMPARE(completed.count(), 1);
    // Starting at -1 lets a first emitted 0 pass; a strict rise means no value repeats, so 100 is
    // emitted once at most.
    int previous = -1;
    for (const QList<QVariant> &args : progress) {
        QVERIFY2(args.at(0).toInt() > previous, "progress only rises, 100 once");
        previous = args.at(0).toInt();
    }
}

void TestClbGenerator::offsetsComeBackExactly()
{
    TempWorkspace ws;
    QVERIFY(ws.isValid());
    ClbGenerator generator;
    // With no events analysed, save must refuse to write a table.
    QVERIFY(!generator.save(ws.filePath("never.clb2")));

    // Two rounds with different offsets: the second shows that reset forgets
    // the first round's sums.
    const int n = 3;
    for (int round = 0; round < 2; ++round) {
        const Feed feed(round);
        // Reset comes before setEventCount, so the count set for the round is the one in force.
        generator.reset();
        generator.setEventCount(n);
        for (int event = 1; event <= 2 * n; ++event)
            generator.analyzeEvent(feed.cells[event % 2]);
        for (int event = 1; event <= n; ++event)
            generator.analyzeEvent(feed.samples[event % 2]);
        QVERIFY(generator.isCompleted());
        // A late event changes no saved offset.
        generator.analyzeEvent(record(100, true, round + 5));

        const QString path = ws.filePath(QString("round%1.clb2").arg(round));
        QVERIFY(generator.save(path));
        CalibrationTable table;
        QVERIFY(table.load(path));
        for (int ch = 0; ch < channelCount; ++ch) {
            for (int cell = 0; cell < cellCount; ++cell) {
                // The test treats sample index -1 as no sample correction, so a raw 0 comes back
                // as the negated cell offset; whole-count offsets make the exact comparison valid.
                if (table.apply(0, ch, cell, -1) != -cellOffset(ch, cell, round))
                    QFAIL(qPrintable(QString("cell offset ch %1 cell %2").arg(ch).arg(cell)));
            }
            for (int i = 0; i < cellCount; ++i) {
                // Indices outside firstSample..lastSample were never fed, so their sample
                // correction must be 0.
                const double expected = i >= firstSample && i <= lastSample ? sampleOffset(ch, i, round) : 0;
                // Both calls use cell 0, so the cell term cancels and the difference is the sample
                // correction at index i alone.
                if (table.apply(0, ch, 0, -1) - table.apply(0, ch, 0, i) != expected)
                    QFAIL(qPrintable(QString("sample offset ch %1 index %2").arg(ch).arg(i)));
            }
        }
    }
}

void TestClbGenerator::progressCountsInSixtyFourBits_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("eventCount");
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("expected");

    // 25,000,000 × 100 exceeds 2,147,483,647, and 4,000,000,000 exceeds it on its own, so these
    // rows fail if such values are formed in 32 bits.
    QTest::newRow("cell stage past 21 million") << qint64(25'000'000) << qint64(30'000'000) << 0 << 41;
    QTest::newRow("sample stage near the largest count")
        << qint64(2'147'483'646) << qint64(2'147'483'647) << 1 << 99;
    QTest::newRow("sample stage complete") << qint64(2'147'483'647) << qint64(2'147'483'647) << 1 << 100;
    // A count past the event count still yields 100, not more.
    QTest::newRow("events after completion stay at 100")
        << qint64(4'000'000'000) << qint64(30'000'000) << 1 << 100;
}

void TestClbGenerator::progressCountsInSixtyFourBits()
{
    QFETCH(qint64, count);
    QFETCH(qint64, eventCount);
    QFETCH(int, stage);
    QFETCH(int, expected);
    // overallProgress is static, so the rows need no generator or records.
    QCOMPARE(ClbGenerator::overallProgress(count, eventCount, stage), expected);
}

void TestClbGenerator::shortRecordAndNonPositiveCountIgnored()
{
    ClbGenerator generator;
    // Neither 0 nor -5 is taken; the default count of 1000 stays.
    generator.setEventCount(0);
    generator.setEventCount(-5);
    QCOMPARE(generator.getEventCount(), 1000);
    QSignalSpy progress(&generator, &ClbGenerator::progressUpdated);
    // A record one byte short of eventRecordSize and an empty one are both dropped without
    // emitting progress or moving the getter.
    generator.analyzeEvent(QByteArray(eventRecordSize - 1, '\x7f'));
    generator.analyzeEvent(QByteArray());
    QCOMPARE(progress.count(), 0);
    QCOMPARE(generator.getProgress(), 0);
}

VZ_TEST_MAIN(TestClbGenerator)
#include "tst_clbgenerator.moc"
