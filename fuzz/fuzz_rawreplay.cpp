// The raw files of a run, cut from the input at any byte (whole records, torn
// tails, empty files), read back by the log book's replay, the event list's
// search and its CSV export, with 1 to 4 workers and the analysis settings
// from the input. Replay analyses each whole record once and fills what
// analysing them directly fills, a torn tail never; its progress ends at 100.
// A search that passes everything finds every whole record once, numbered
// over the run's files in their listing order. The export writes one line
// per exported whole record, the analyser's line for it, 8192 numbers; an
// event past the records gives no line.

#include "../tests/logbook/replayfixture.h"
#include "analyzer.h"
#include "eventcsvhandler.h"
#include "eventcsvworker.h"
#include "fuzzsupport.h"
#include "loadinghandler.h"
#include "params.h"
#include "runinfo.h"
#include "sharedobjects.h"
#include "storageparams.h"

#include <QDir>
#include <QMutex>

#include <algorithm>
#include <memory>

namespace {

constexpr double dt = 1e-9;
// Long enough for any input of a few records on a loaded machine; a wait
// that runs out is a hang.
constexpr int waitLimitMs = 60000;

struct Setup
{
    Setup()
    {
        fuzz::setUp();
        auto *params = new Params;
        params->storageParams->baseDir = fuzz::scratchDir() + QStringLiteral("workspace");
        SharedObjects::params = params;
        exportDir = fuzz::scratchDir() + QStringLiteral("export");
        FUZZ_CHECK(QDir().mkpath(exportDir));
        for (Analyzer *a : { &replayed, &direct })
            a->setSamplingInterval(dt);
        // The export turns records into lines with the program's analyser.
        SharedObjects::analyzer = &replayed;
    }

    Analyzer replayed;
    Analyzer direct;
    QString exportDir;
    const RunInfo run { 3, QDate(2026, 12, 15) };
};

// Started through the thread's own class: the export's start takes the
// analyser's decoding state.
template<class Thread> void runToEnd(Thread &thread)
{
    thread.start();
    FUZZ_CHECK(thread.wait(waitLimitMs));
}

// Writes the input's files as raw files of the run; returns the whole
// records of the run in the order its files are listed in.
QList<QByteArray> writeRun(Setup &s, fuzz::Input &in, int fileCount, uint8_t highIndices)
{
    s.run.removeRunDir();
    s.run.makeRunDir();
    QMap<int, QByteArray> contents;
    for (int k = 0; k < fileCount; ++k) {
        QByteArray bytes;
        if (k == fileCount - 1) {
            bytes = in.rest();
        } else {
            const uint8_t cut = in.byte();
            const qint64 tail = cut & 4 ? (in.byte() << 8 | in.byte()) % eventRecordSize : 0;
            bytes = in.bytes(size_t((cut & 3) * qint64(eventRecordSize) + tail));
        }
        // Indices 10 to 12 are listed before 2: the run's numbering follows
        // the listing.
        const int index = highIndices & (1u << k) ? k + 10 : k;
        fuzz::writeFile(s.run.rawFilePath(index), bytes);
        contents.insert(index, bytes);
    }
    const QList<int> listed = s.run.rawFileIndices();
    FUZZ_CHECK(listed.size() == contents.size());
    QList<QByteArray> records;
    for (int index : listed) {
        FUZZ_CHECK(contents.contains(index));
        const QByteArray &bytes = contents[index];
        for (qsizetype at = 0; at + eventRecordSize <= bytes.size(); at += eventRecordSize)
            records << bytes.mid(at, eventRecordSize);
    }
    return records;
}


// Progress values a handler emitted from its own thread.
struct ProgressLog
{
    QMutex mutex;
    QList<int> values;
    void add(int value)
    {
        const QMutexLocker lock(&mutex);
        values << value;
    }
    // Never decreasing, ending at 100.
    bool endsWhole()
    {
        const QMutexLocker lock(&mutex);
        return !values.isEmpty() && values.last() == 100 && std::is_sorted(values.cbegin(), values.cend());
    }
};

void checkReplay(Setup &s, const QList<QByteArray> &records, int workers)
{
    FUZZ_CHECK(s.replayed.prepare(true, false));
    FUZZ_CHECK(s.direct.prepare(true, false));
    for (const QByteArray &record : records)
        s.direct.analyzeEvent(record);

    LoadingHandler handler(&s.replayed, s.run.files().rawFiles, workers);
    ProgressLog progress;
    QObject::connect(&handler, &LoadingHandler::progressUpdated, [&progress](int p) { progress.add(p); });
    runToEnd(handler);
    FUZZ_CHECK(s.replayed.analyzedEventCount() == records.size());
    QString where;
    FUZZ_CHECK(sameHistograms(s.replayed, s.direct, &where));
    FUZZ_CHECK(progress.endsWhole());
}

QList<int> checkSearch(Setup &s, const QList<QByteArray> &records, int workers)
{
    const QList<bool> off(channelCount, false);
    const QList<double> zero(channelCount, 0.0);
    s.replayed.setChargeFilter(off, zero, off, zero);
    s.replayed.setVoltageFilter(off, zero, off, zero);
    s.replayed.setTimeFilter(off, zero, off, zero);

    LoadingHandler handler(&s.replayed, QList<RunFiles> { s.run.files() }, workers);
    handler.mode = LoadingHandler::Search;
    runToEnd(handler);
    const QString key = s.run.date().toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_')
        + QString::number(s.run.number());
    FUZZ_CHECK(handler.matches().size() == 1 && handler.matches().contains(key));
    const QList<int> found = *handler.matches().value(key);
    FUZZ_CHECK(found.size() == records.size());
    for (int i = 0; i < found.size(); ++i)
        FUZZ_CHECK(found[i] == i);
    return found;
}

void checkLine(const QString &line, const QString &expected)
{
    FUZZ_CHECK(line == expected);
    int values = 0;
    for (const QStringView value : QStringView(line).tokenize(u',')) {
        bool ok = false;
        (void)value.toDouble(&ok);
        FUZZ_CHECK(ok);
        ++values;
    }
    FUZZ_CHECK(values == channelCount * cellCount);
}

// Exports the chosen events (one past the run's records now and then),
// through the handler or one worker directly (the handler takes 200 ms at
// least); every exported whole record gives its line, nothing else does.
void checkExport(Setup &s, const QList<QByteArray> &records, const QList<int> &found, uint8_t choice,
                 bool voltage, bool viaHandler, int workers)
{
    QStringList dates { s.run.date().toString(QStringLiteral("yyyyMMdd")) };
    QStringList numbers { QString::number(s.run.number()) };
    QList<int> starts { 0 };
    QList<int> events;
    QStringList expected;
    for (int i = 0; i < found.size(); ++i) {
        if (choice & (1u << (i % 7))) {
            events << found[i];
            expected << s.replayed.csvLine(records[found[i]], voltage).chopped(1);
        }
    }
    if (choice & 0x80)
        events << int(records.size());
    if (events.isEmpty())
        return;

    QDir dir(s.exportDir);
    for (const QString &name : dir.entryList(QDir::Files))
        FUZZ_CHECK(dir.remove(name));
    int files = 1;
    if (viaHandler) {
        EventCSVHandler handler(&dates, &numbers, &starts, &events, workers);
        handler.exportDirectory = s.exportDir;
        handler.voltage = voltage;
        ProgressLog progress;
        QObject::connect(&handler, &EventCSVHandler::progressUpdated,
                         [&progress](int p) { progress.add(p); });
        runToEnd(handler);
        FUZZ_CHECK(progress.endsWhole());
        const int perFile = EventCSVHandler::eventsPerFile(handler.maxCsvSizeMB, voltage);
        files = int((events.size() + perFile - 1) / perFile);
    } else {
        EventCSVWorker worker(&dates, &numbers, &starts, &events, 0, 0, int(events.size()));
        worker.exportDirectory = s.exportDir;
        worker.voltage = voltage;
        worker.decoder = s.replayed.decodingState();
        runToEnd(worker);
        FUZZ_CHECK(worker.progress() == 100);
    }
    FUZZ_CHECK(dir.entryList(QDir::Files).size() == files);
    QStringList lines;
    for (int k = 0; k < files; ++k) {
        const QString text
            = QString::fromLatin1(fuzz::readFile(dir.filePath(EventCSVHandler::fileName(k, voltage))));
        FUZZ_CHECK(text.isEmpty() || text.endsWith(QLatin1Char('\n')));
        if (!text.isEmpty())
            lines += text.chopped(1).split(QLatin1Char('\n'));
    }
    FUZZ_CHECK(lines.size() == expected.size());
    for (int i = 0; i < lines.size(); ++i)
        checkLine(lines[i], expected[i]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Setup s;
    fuzz::Input in(data, size);
    const uint8_t choices = in.byte();
    const int fileCount = choices % 3 + 1;
    const int workers = (choices >> 2) % 4 + 1;
    const bool voltage = choices & 0x10;
    const bool exportViaHandler = (choices >> 5) == 7;
    const uint8_t highIndices = in.byte();
    const uint8_t exported = in.byte();
    const PeakBinParams p = fuzz::analysisParams(in, fuzz::smallBinning());
    s.replayed.setAnalysisParams(p);
    s.direct.setAnalysisParams(p);

    const QList<QByteArray> records = writeRun(s, in, fileCount, highIndices);
    checkReplay(s, records, workers);
    const QList<int> found = checkSearch(s, records, workers);
    checkExport(s, records, found, exported, voltage, exportViaHandler, workers);
    return 0;
}
