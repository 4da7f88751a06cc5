#include "eventcsvhandler.h"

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

void EventCSVHandler::cancel()
{
    requestInterruption();
    while (isRunning())
        QThread::msleep(100);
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
    for (EventCSVWorker *&worker : workers) {
        if (!worker)
            continue;
        worker->requestInterruption();
        while (worker->isRunning())
            QThread::msleep(100);
        delete worker;
        worker = nullptr;
    }
}

void EventCSVHandler::run()
{
    const int perFile = eventsPerFile(maxCsvSizeMB, voltage);
    const int total = events ? int(events->size()) : 0;
    const int files = (total + perFile - 1) / perFile;
    int started = 0;
    int done = 0;

    while (files > 0 && !isInterruptionRequested()) {
        QThread::msleep(100);

        int progress = done * 100 / files;
        for (EventCSVWorker *worker : std::as_const(workers))
            if (worker)
                progress += worker->progress() / files;
        emit progressUpdated(std::min(progress, 99));

        if (started < files) {
            for (EventCSVWorker *&slot : workers) {
                if (slot && !slot->isFinished())
                    continue;
                if (slot) {
                    delete slot;
                    slot = nullptr;
                    ++done;
                }
                const int first = perFile * started;
                slot = new EventCSVWorker(dates, runNumbers, runStarts, events, started, first,
                                          std::min(perFile, total - first));
                slot->exportDirectory = exportDirectory;
                slot->voltage = voltage;
                slot->start();
                ++started;
                break;
            }
            continue;
        }

        const bool allDone = std::all_of(workers.cbegin(), workers.cend(), [](EventCSVWorker *worker) {
            return !worker || worker->progress() >= 100;
        });
        if (allDone)
            break;
    }

    const bool interrupted = isInterruptionRequested();
    stopWorkers();
    if (!interrupted)
        emit progressUpdated(100);
}
