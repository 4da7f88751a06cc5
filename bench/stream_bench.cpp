// stream-bench: drives the loopback digitizer emulator as fast as it can
// send, through the device client with storing on and the analyser
// connected, and prints blocks per second, the ratio to the 1 GbE limit and
// the process's memory; then checks the raw files for lost, doubled or
// reordered records. A second phase puts a slow receiver behind the reader
// and samples memory while the sender outpaces it.
//
//   stream-bench [--blocks N] [--slow-ms MS] [--slow-seconds S] [--no-storing] [--no-analysis]
//
// The last two options show what storing and analysis cost.

#include "analyzer.h"
#include "benchanalysisparams.h"
#include "deviceclient.h"
#include "deviceipparams.h"
#include "digitizeremulator.h"
#include "eventloopwait.h"
#include "executionstatus.h"
#include "params.h"
#include "processmemory.h"
#include "runinfo.h"
#include "sharedobjects.h"
#include "storageparams.h"
#include "tempworkspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <ctime>

namespace {

// Returns the CPU time the calling thread has used, in nanoseconds. The timing slot calls it on
// the thread that emits dataReceived, because that connection is direct, so it measures that
// thread.
qint64 threadCpuNs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Divisor for the "x the 1 GbE link" ratio printed by the fast phase.
constexpr double linkBlocksPerSecond = 3600.0; // 1 GbE with 32772-byte blocks

// ok is set only when the stop was followed by a TCP close within the timeout; blocks is the
// client's event count at that moment.
struct RunResult
{
    bool ok = false;
    qint64 blocks = 0;
};

// Starts one acquisition, waits up to 600 s for eventCount to reach stopAt, sends the stop, then
// waits up to 20 s for the tcpClosed counter to rise. On a stall it returns ok false with blocks
// 0.
RunResult runStream(DeviceClient &client, const RunInfo &run, qint64 stopAt, int *closed)
{
    RunResult result;
    // The close counter only grows across runs, so it is compared against this snapshot; a close
    // from an earlier run cannot end this wait.
    const int closedBefore = *closed;
    client.setRunInfo(run);
    client.startTcp();
    if (!waitFor([&] { return client.eventCount.load() >= stopAt; }, 600000)) {
        std::fprintf(stderr, "the stream stalled at %lld blocks\n", qint64(client.eventCount.load()));
        return result;
    }
    if (!client.stopAcquisition())
        std::fprintf(stderr, "the stop command failed\n");
    result.ok = waitFor([&] { return *closed > closedBefore; }, 20000);
    // This can exceed stopAt, because blocks arriving between reaching the target and the close
    // are still counted.
    result.blocks = client.eventCount;
    return result;
}

// Every record of the run's files, in order, must carry the next sequence
// number; returns the number of records or -1.
qint64 checkRawFiles(const RunInfo &run)
{
    // Files are scanned from index 0 up to the first missing index. Each file is deleted once it
    // checks out, so a second call for the same run finds nothing and returns 0.
    qint64 next = 0;
    QByteArray record(eventRecordSize, '\0');
    for (int i = 0; QFile::exists(run.rawFilePath(i)); ++i) {
        QFile file(run.rawFilePath(i));
        // A file whose size is not a whole number of records fails at once and is left on disk, as
        // are the files after it.
        if (!file.open(QIODevice::ReadOnly) || file.size() % eventRecordSize != 0)
            return -1;
        while (file.read(record.data(), eventRecordSize) == eventRecordSize) {
            // The expected value is truncated to 32 bits, matching the width of the record's
            // sequence field.
            if (DigitizerEmulator::recordSequence(record) != quint32(next)) {
                std::fprintf(stderr, "file %d: record %lld carries %u\n", i, next,
                             DigitizerEmulator::recordSequence(record));
                return -1;
            }
            ++next;
        }
        file.close();
        QFile::remove(run.rawFilePath(i));
    }
    return next;
}

struct Options
{
    qint64 blocks = 100000;
    int slowMs = 2;
    int slowSeconds = 6;
    bool storing = true;
    bool analysing = true;
};

// Both flags are stripped first so the remaining arguments pair up as name, value at even indices.
// For example, "--no-storing --blocks 500" leaves ["--blocks", "500"]. Unknown names are skipped
// together with their value, and a trailing lone argument is ignored.
bool parseOptions(QStringList args, Options *options)
{
    options->storing = !args.removeAll(QStringLiteral("--no-storing"));
    options->analysing = !args.removeAll(QStringLiteral("--no-analysis"));
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--blocks"))
            options->blocks = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--slow-ms"))
            options->slowMs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--slow-seconds"))
            options->slowSeconds = args[i + 1].toInt();
    }
    // A non-numeric --blocks converts to 0 and fails here. At least 2 blocks are needed because
    // the rate is taken over the blocks - 1 intervals between the first and the last block.
    if (options->blocks < 2 || options->slowMs < 0 || options->slowSeconds < 1) {
        std::fprintf(stderr, "usage: stream-bench [--blocks N>=2] [--slow-ms MS] [--slow-seconds S]\n");
        return false;
    }
    return true;
}

// Starts the emulator with numbered records and points the connection
// target at it.
bool startEmulator(DigitizerEmulator &emulator, Params &params)
{
    if (!emulator.start()) {
        std::fprintf(stderr, "cannot start the emulator\n");
        return false;
    }
    // Numbered records are what checkRawFiles compares against its running counter.
    emulator.setRecordSequence(true);
    // Target the IPv4 loopback address on the emulator's UDP and TCP ports.
    params.targetIPParams->ip = QHostAddress(QHostAddress::LocalHost).toIPv4Address();
    params.targetIPParams->udpPort = emulator.udpPort();
    params.targetIPParams->tcpPort = emulator.tcpPort();
    return true;
}

bool prepareAnalyzer(Analyzer &analyzer)
{
    analyzer.setSamplingInterval(1e-9);
    analyzer.setAnalysisParams(benchAnalysisParams());
    if (!analyzer.prepare(true, false)) {
        std::fprintf(stderr, "cannot prepare the analyser\n");
        return false;
    }
    return true;
}

// Phase 1: as fast as the emulator sends. Returns false when the stream did
// not end cleanly; *storedAll tells whether the raw files hold every block.
bool runFastConsumer(DeviceClient &client, Analyzer &analyzer, const Options &options, int *closed,
                     bool *storedAll)
{
    const qint64 blocks = options.blocks;
    // These are atomics because the timing slot writes them on the emitting thread while this
    // function reads them afterwards.
    std::atomic<qint64> seen { 0 };
    QElapsedTimer clock;
    std::atomic<qint64> firstNs { 0 };
    std::atomic<qint64> lastNs { 0 };
    std::atomic<qint64> firstCpuNs { 0 };
    std::atomic<qint64> lastCpuNs { 0 };
    QMetaObject::Connection analysis;
    if (options.analysing)
        analysis = QObject::connect(&client, &DeviceClient::dataReceived, &analyzer, &Analyzer::analyzeEvent,
                                    Qt::DirectConnection);
    const QMetaObject::Connection timing = QObject::connect(
        &client, &DeviceClient::dataReceived, &client,
        [&](const QByteArray &) {
            // Block 1 starts the measurement and block number `blocks` ends it. Blocks counted
            // after that do not move lastNs.
            const qint64 n = ++seen;
            if (n == 1) {
                firstNs = clock.nsecsElapsed();
                firstCpuNs = threadCpuNs();
            }
            if (n == blocks) {
                lastNs = clock.nsecsElapsed();
                lastCpuNs = threadCpuNs();
            }
        },
        Qt::DirectConnection);
    // RSS is read before the run and the high-water mark after it; the difference is printed as
    // the growth.
    const qint64 rssBefore = statusKb("VmRSS:");
    clock.start();
    const RunResult fast = runStream(client, RunInfo(1, QDate(2026, 1, 1)), blocks, closed);
    const qint64 peakKb = statusKb("VmHWM:");
    // The receivers use this function's locals; on a stalled stream the
    // reader may still be delivering.
    QObject::disconnect(analysis);
    // Both connections are removed here, so phase 2 runs without analysis and without the timing
    // slot.
    QObject::disconnect(timing);
    if (!fast.ok)
        return false;
    const double seconds = double(lastNs - firstNs) / 1e9;
    // Example: 100000 blocks, with 25 s between the first and the last, gives 99999 / 25 ≈ 4000
    // blocks/s, about 1.1 x the link figure.
    const double rate = double(blocks - 1) / seconds;
    // Uses the same run identity as the stream above, so it reads and then deletes exactly that
    // run's files.
    const qint64 stored = checkRawFiles(RunInfo(1, QDate(2026, 1, 1)));
    std::printf(
        "fast consumer: %lld blocks in %.3f s: %.0f blocks/s, %.1f x the 1 GbE link (%.0f blocks/s)\n",
        qint64(blocks), seconds, rate, rate / linkBlocksPerSecond, linkBlocksPerSecond);
    // CPU time divided by wall time between the same two blocks. For example, 20 s of CPU over 25
    // s prints 80 %.
    std::printf("  reader thread busy %.0f %% of that time (%.1f us of CPU per block)\n",
                100.0 * double(lastCpuNs - firstCpuNs) / double(lastNs - firstNs),
                double(lastCpuNs - firstCpuNs) / 1e3 / double(blocks - 1));
    std::printf("  analysed %lld, received %lld, in the raw files %lld (%s)\n", analyzer.analyzedEventCount(),
                fast.blocks, stored, stored == fast.blocks ? "every record once, in order" : "MISMATCH");
    std::printf("  process memory: %lld kB before the run, peak %lld kB (+%lld kB)\n", rssBefore, peakKb,
                peakKb - rssBefore);
    *storedAll = stored == fast.blocks;
    return true;
}

// Phase 2: a receiver slower than the sender; memory is sampled every 0.5 s.
void runSlowConsumer(DeviceClient &client, DigitizerEmulator &emulator, ExecutionStatus &status,
                     const Options &options, int *closed)
{
    const int slowMs = options.slowMs;
    // The sleep runs inside the emitting thread, because the connection is direct, so each
    // delivered block holds that thread for slowMs. This connection is never removed.
    QObject::connect(
        &client, &DeviceClient::dataReceived, &client,
        [slowMs](const QByteArray &) { QThread::msleep(slowMs); }, Qt::DirectConnection);
    status.setStatus(executionStatusTexts::idle);
    // Snapshot so that only blocks sent during this phase are reported.
    const qint64 sentBefore = emulator.blocksSent();
    client.setRunInfo(RunInfo(2, QDate(2026, 1, 1)));
    client.startTcp();
    QList<qint64> samples;
    QElapsedTimer slowClock;
    slowClock.start();
    // Each waitFor with a predicate that never holds just runs the event loop for 500 ms. Because
    // slowSeconds is at least 1, samples gets at least one entry, which min_element, first and
    // last need.
    while (slowClock.elapsed() < qint64(options.slowSeconds) * 1000) {
        waitFor([&] { return false; }, 500);
        samples << statusKb("VmRSS:");
    }
    // Read before the stop, so the count covers only the sampling window.
    const qint64 slowBlocks = client.eventCount;
    client.stopAcquisition();
    // The fast phase produced the first close, so a second one means this run's connection has
    // ended; a timeout here is not reported.
    waitFor([&] { return *closed >= 2; }, 20000);
    const qint64 minRss = *std::min_element(samples.cbegin(), samples.cend());
    const qint64 maxRss = *std::max_element(samples.cbegin(), samples.cend());
    std::printf("slow consumer (%d ms per block): %lld blocks in %d s; the sender got %lld out\n", slowMs,
                slowBlocks, options.slowSeconds, emulator.blocksSent() - sentBefore);
    std::printf("  process memory every 0.5 s: first %lld kB, last %lld kB, min %lld kB, max %lld kB\n",
                samples.first(), samples.last(), minRss, maxRss);
}

} // namespace

int main(int argc, char *argv[])
{
    // The offscreen platform lets QApplication start without a display. Test mode makes
    // QStandardPaths return test locations instead of the user's own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    Options options;
    if (!parseOptions(app.arguments().mid(1), &options))
        return 2;

    TempWorkspace workspace;
    Params params;
    // The shared pointers refer to locals of main and are cleared before main returns.
    SharedObjects::params = &params;
    params.storageParams->baseDir = workspace.path();
    params.storageParams->enableStoring = options.storing;
    ExecutionStatus status;
    SharedObjects::executionStatus = &status;
    status.setStatus(executionStatusTexts::running);

    DigitizerEmulator emulator;
    if (!startEmulator(emulator, params))
        return 1;
    Analyzer analyzer;
    if (!prepareAnalyzer(analyzer))
        return 1;

    DeviceClient client(&params);
    int closed = 0;
    // This count of TCP closes is what runStream and runSlowConsumer wait on.
    QObject::connect(&client, &DeviceClient::tcpClosed, [&closed] { ++closed; });
    if (!client.connectToDevice()) {
        std::fprintf(stderr, "cannot reach the emulator\n");
        return 1;
    }

    bool storedAll = false;
    if (!runFastConsumer(client, analyzer, options, &closed, &storedAll))
        return 1;
    runSlowConsumer(client, emulator, status, options, &closed);
    SharedObjects::executionStatus = nullptr;
    SharedObjects::params = nullptr;
    // Exit code 0 when storing is off or every block reached the raw files, otherwise 1. Bad usage
    // returns 2, and setup failures return 1.
    return storedAll || !options.storing ? 0 : 1;
}
