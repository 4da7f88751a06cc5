/*
 * Runs a CSV export on its own thread. It splits the selected events into files of at most
 * eventsPerFile events and hands each file to an EventCSVWorker. run() keeps up to workerCount
 * workers busy, reaps the ended ones, combines their progress into one percentage and stops at the
 * first failure. A semaphore released by each ending worker wakes the loop early. cancel() and the
 * destructor interrupt the thread, then stop, wait for and delete any remaining workers.
 */
#include "eventcsvhandler.h"

#include "analyzer.h"
#include "eventcsvworker.h"
#include "sharedobjects.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

constexpr int adcBytesPerValue = 6;
constexpr int voltageBytesPerValue = 9;

} // namespace

EventCSVHandler::EventCSVHandler(QStringList *dates, QStringList *runNumbers, QList<int> *runStarts,
                                 QList<int> *events, int workerCount, QObject *parent)
    : QThread(parent), dates(dates), runNumbers(runNumbers), runStarts(runStarts), events(events),
      workerCount(std::max(1, workerCount)), workers(this->workerCount, nullptr)
{
}

EventCSVHandler::~EventCSVHandler()
{
    if (isRunning()) {
        requestInterruption();
        wait();
    }
    stopWorkers();
}

int EventCSVHandler::eventsPerFile(int maxCsvSizeMB, bool voltage)
{
    const qint64 bytesPerEvent
        = qint64(voltage ? voltageBytesPerValue : adcBytesPerValue) * channelCount * cellCount;
    // Computed in qint64 so large limits cannot overflow. The result is rounded down and at least
    // 1, so even a tiny limit writes one event per file.
    return int(std::max<qint64>(1, qint64(maxCsvSizeMB) * 1000000 / bytesPerEvent));
}

QString EventCSVHandler::fileName(int index, bool voltage)
{
    return (voltage ? QStringLiteral("voltage_%1.csv") : QStringLiteral("adc_%1.csv")).arg(index);
}

QString EventCSVHandler::fileNamePattern(bool voltage)
{
    return voltage ? QStringLiteral("voltage_*.csv") : QStringLiteral("adc_*.csv");
}

void EventCSVHandler::start(QThread::Priority priority)
{
    if (isRunning())
        return;
    // Taken here, in the thread that sets the analyser up: a replay or a
    // measurement started while the export runs reloads the calibration.
    Analyzer *analyzer = SharedObjects::analyzer;
    // The shared_ptr keeps this state alive for the workers however long the export runs.
    m_decoder = analyzer ? analyzer->decodingState() : nullptr;
    QThread::start(priority);
}

void EventCSVHandler::cancel()
{
    requestInterruption();
    // Checked every 100 ms at most, but left as soon as the thread ends.
    while (!wait(100)) { }
    stopWorkers();
    QDir dir(exportDirectory);
    if (exportDirectory.isEmpty() || !dir.exists())
        return;
    const QStringList names = dir.entryList({ fileNamePattern(voltage) }, QDir::Files);
    for (const QString &name : names)
        QFile::remove(dir.filePath(name));
}

void EventCSVHandler::stopWorkers()
{
    // Taken by reference so each slot is reset to null, which leaves the list ready for another
    // run.
    for (EventCSVWorker *&worker : workers) {
        if (!worker)
            continue;
        worker->requestInterruption();
        while (!worker->wait(100)) { }
        delete worker;
        worker = nullptr;
    }
}

void EventCSVHandler::run()
{
    const int perFile = eventsPerFile(maxCsvSizeMB, voltage);
    const int total = events ? int(events->size()) : 0;
    // Ceiling division: 2500 events at 1000 per file give 3 files. Zero events give 0 files, so
    // the loop is skipped and 100 is reported.
    const int files = (total + perFile - 1) / perFile;
    int started = 0;
    int done = 0;
    QString failure;
    // Drains releases left from an earlier run, so the first wait is not cut short by stale
    // endings.
    m_workerEnded.tryAcquire(m_workerEnded.available());

    while (files > 0 && !isInterruptionRequested()) {
        // A slot is filled again as soon as its worker has ended, not one
        // slot per poll: small files would otherwise leave workers idle.
        for (EventCSVWorker *&slot : workers) {
            if (slot && !slot->hasEnded())
                continue;
            if (slot) {
                // Only the first failure is kept; the ended worker still counts as done.
                if (failure.isEmpty())
                    failure = slot->failure();
                slot->wait();
                delete slot;
                slot = nullptr;
                ++done;
            }
            // After a failure no new worker starts; stopWorkers below ends those still running.
            if (started == files || !failure.isEmpty())
                continue;
            const int first = perFile * started;
            slot = new EventCSVWorker(dates, runNumbers, runStarts, events, started, first,
                                      std::min(perFile, total - first));
            slot->exportDirectory = exportDirectory;
            slot->voltage = voltage;
            slot->decoder = m_decoder;
            slot->endedSignal = &m_workerEnded;
            slot->start();
            ++started;
        }
        if (!failure.isEmpty() || done == files)
            break;

        // Integer arithmetic: 4 files, 1 done and one worker reporting 50 give 25 + 12 = 37. The
        // cap at 99 leaves 100 to mean completion.
        int progress = done * 100 / files;
        for (EventCSVWorker *worker : std::as_const(workers))
            if (worker)
                progress += worker->progress() / files;
        emit progressUpdated(std::min(progress, 99));

        // A poll period, cut short when a worker ends.
        m_workerEnded.tryAcquire(1, 100);
    }

    // Read before stopWorkers. An interrupted export emits nothing, leaving cleanup to cancel().
    const bool interrupted = isInterruptionRequested();
    stopWorkers();
    if (interrupted)
        return;
    if (failure.isEmpty())
        emit progressUpdated(100);
    else
        emit failed(failure);
}
