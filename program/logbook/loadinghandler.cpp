#include "loadinghandler.h"

#include "listupeventworker.h"
#include "loadingdataworker.h"
#include "sharedobjects.h"

#include <QDeadlineTimer>
#include <QFileInfo>

LoadingHandler::LoadingHandler(Analyzer *analyzer, QStringList rawFiles, int workerCount, QObject *parent)
    : QThread(parent), matchedEvents(new QMap<QString, QList<int> *>), rawFiles(rawFiles),
      workerCount(workerCount), analyzer(analyzer), mode(Replay)
{
}

LoadingHandler::~LoadingHandler()
{
    stopWorkers();
    qDeleteAll(*matchedEvents);
    delete matchedEvents;
}

void LoadingHandler::cancel()
{
    requestInterruption();
    // From the handler's own thread (a direct connection) the request is
    // all there is to do: run() ends at its next poll.
    if (QThread::currentThread() == this)
        return;
    // Checked every 100 ms at most, but left as soon as the thread ends.
    while (!wait(100)) { }
    stopWorkers();
}

void LoadingHandler::stopWorkers()
{
    for (LoadingDataWorker *&worker : workers) {
        if (!worker)
            continue;
        worker->requestInterruption();
        while (!worker->wait(100)) { }
        // Deleted here rather than later: the handler's thread has no event
        // loop, and the owner may delete the handler from another thread.
        delete worker;
        worker = nullptr;
    }
    workers.clear();
}

void LoadingHandler::runOfFile(const QString &path, QString *date, QString *run)
{
    const QStringList parts = QFileInfo(path).fileName().split(QLatin1Char('_'));
    *date = parts.value(0);
    *run = parts.value(1);
}

void LoadingHandler::run()
{
    const int n = int(rawFiles.size());
    const int workersPerFile = qMax(1, workerCount);
    QString date, runNumber; // of the file last parsed
    int base = 0;
    int lastProgress = -1;
    const auto report = [this, &lastProgress](int progress) {
        lastProgress = progress;
        emit progressUpdated(progress);
    };
    for (int i = 0; i < n; ++i) {
        if (isInterruptionRequested())
            break;
        const QString &path = rawFiles[i];
        const qint64 records = QFileInfo(path).size() / eventRecordSize;
        const qint64 q = records / workersPerFile;
        const qint64 r = records % workersPerFile;
        if (mode == Search) {
            // Every file names its own run, also one without records, so
            // no file's matches or numbering go under another run.
            QString d, rn;
            runOfFile(path, &d, &rn);
            if (d != date || rn != runNumber) {
                date = d;
                runNumber = rn;
                base = 0;
            }
        }
        for (int k = 0; k < workersPerFile; ++k) {
            const qint64 count = k == workersPerFile - 1 ? q + r : q;
            if (count == 0)
                continue;
            const qint64 offset = k * q * eventRecordSize;
            const qint64 length = count * eventRecordSize;
            if (mode == Replay) {
                workers.append(new LoadingDataWorker(path, offset, length, analyzer));
            } else if (mode == Search) {
                workers.append(new ListUpEventWorker(base, path, offset, length, analyzer));
            }
        }
        for (LoadingDataWorker *worker : std::as_const(workers))
            worker->start();

        bool interrupted = false;
        for (;;) {
            if (isInterruptionRequested()) {
                interrupted = true;
                break;
            }
            // A poll period, cut short when the file's last worker ends: the
            // next file starts at once instead of up to 100 ms later.
            QDeadlineTimer period(100);
            for (LoadingDataWorker *worker : std::as_const(workers)) {
                if (!worker->wait(period))
                    break;
            }
            if (workers.isEmpty()) {
                report(100 * i / n);
                break;
            }
            // Whether they run is asked first: a worker seen ended has
            // published its last percentage, so the final value is whole.
            bool running = false;
            for (const LoadingDataWorker *worker : std::as_const(workers))
                running = running || worker->isRunning();
            int sum = 0;
            for (const LoadingDataWorker *worker : std::as_const(workers))
                sum += worker->progress();
            report((sum / int(workers.size()) + 100 * i) / n);
            if (!running)
                break;
        }

        if (mode == Search && !interrupted) {
            QList<int> found;
            for (const LoadingDataWorker *worker : std::as_const(workers))
                found += static_cast<const ListUpEventWorker *>(worker)->found();
            const QString key = QStringLiteral("%1_%2").arg(date, runNumber);
            QList<int> *&list = (*matchedEvents)[key];
            if (!list)
                list = new QList<int>;
            *list += found;
            base += int(records);
        }
        stopWorkers();
    }
    // A last file without a whole record reports only where it began: the
    // replay is complete all the same, and a bar left short of 100 would
    // say otherwise.
    if (n > 0 && lastProgress < 100 && !isInterruptionRequested())
        report(100);
}
