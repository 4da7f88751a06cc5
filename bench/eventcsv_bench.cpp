// eventcsv-bench: writes a generated run of N events into a throw-away
// workspace and exports all of them as CSV with four writer threads, ADC
// counts and millivolts in turn; prints events per second for each.

#include "analyzer.h"
#include "eventcsvhandler.h"
#include "params.h"
#include "runinfo.h"
#include "sharedobjects.h"
#include "storageparams.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// A record with a noisy baseline and a pulse on every channel, so the
// numbers have the widths real data gives.
QByteArray record(int n)
{
    QByteArray bytes(eventRecordSize, '\0');
    bytes[0] = bytes[1] = char(0x55);
    bytes[2] = bytes[3] = char(0xAA);
    for (int ch = 0; ch < channelCount; ++ch) {
        for (int cell = 1; cell < cellCount; ++cell) {
            int counts = 2000 + int((n * 7919u + cell * 104729u + ch * 31u) % 41u) - 20;
            if (cell > 200 && cell < 240)
                counts -= 800 + (n % 300);
            const int at = 4 + 2 * (ch * cellCount + cell);
            bytes[at] = char((counts >> 8) & 0xFF);
            bytes[at + 1] = char(counts & 0xFF);
        }
    }
    return bytes;
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    const int events = argc > 1 ? std::atoi(argv[1]) : 4000;
    // Small enough files that four are written at once.
    const int fileMB = argc > 2 ? std::atoi(argv[2]) : 25;
    if (events < 1 || fileMB < 1 || fileMB > 500) {
        std::fprintf(stderr, "usage: eventcsv-bench [EVENTS [FILE_MB]]\n");
        return 2;
    }

    QTemporaryDir workspace;
    Params params;
    params.storageParams->baseDir = workspace.path();
    SharedObjects::params = &params;
    Analyzer analyzer;
    SharedObjects::analyzer = &analyzer;

    const QDate date(2024, 1, 1);
    const RunInfo run(1, date);
    run.makeRunDir();
    QFile raw(run.rawFilePath(0));
    if (!raw.open(QIODevice::WriteOnly))
        return 1;
    for (int n = 0; n < events; ++n)
        raw.write(record(n));
    raw.close();

    QStringList dates { date.toString(QStringLiteral("yyyyMMdd")) };
    QStringList runNumbers { QStringLiteral("1") };
    QList<int> runStarts { 0 };
    QList<int> found;
    for (int n = 0; n < events; ++n)
        found << n;

    for (bool voltage : { false, true }) {
        EventCSVHandler handler(&dates, &runNumbers, &runStarts, &found, 4);
        handler.maxCsvSizeMB = fileMB;
        handler.voltage = voltage;
        handler.exportDirectory = workspace.filePath(voltage ? QStringLiteral("mv") : QStringLiteral("adc"));
        QDir().mkpath(handler.exportDirectory);
        QElapsedTimer timer;
        timer.start();
        handler.start();
        handler.wait();
        const double seconds = timer.nsecsElapsed() / 1e9;
        std::printf("%s: %d events in %.2f s, %.0f events/s (four workers, %d per file)\n",
                    voltage ? "voltage" : "ADC", events, seconds, events / seconds,
                    EventCSVHandler::eventsPerFile(handler.maxCsvSizeMB, voltage));
    }
    SharedObjects::analyzer = nullptr;
    SharedObjects::params = nullptr;
    return 0;
}
