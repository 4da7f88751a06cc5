#include "loadinghandler.h"

#include "listupeventworker.h"
#include "loadingdataworker.h"
#include "sharedobjects.h"

#include <QDeadlineTimer>
#include <QFileInfo>

LoadingHandler::LoadingHandler(Analyzer *analyzer, const QList<RunFiles> &runs, int workerCount, QObject *parent)
    : QThread(parent), matchedEvents(new QMap<QString, QList<int> *>), workerCount(workerCount),
      analyzer(analyzer), mode(Replay)
{
    for (const RunFiles &run : runs) {
        for (const QString &path : run.rawFiles) {
            rawFiles.append(path);
            m_runOfFile.append(int(m_runKeys.size()));
        }
        m_runKeys.append(runKey(run.date, run.number));
    }
}

LoadingHandler::LoadingHandler(Analyzer *analyzer, const QStringList &rawFiles, int workerCount, QObject *parent)
    : LoadingHandler(analyzer, QList<RunFiles> { RunFiles { QDate(), 0, rawFiles } }, workerCount, parent)
{
}

LoadingHandler::~LoadingHandler()
{
    stopWorkers();
    qDeleteAll(*matchedEvents);
    delete matchedEvents;
}

QString LoadingHandler::runKey(QDate date, int number)
{
    return QStringLiteral("%1_%2").arg(date.toString(QStringLiteral("yyyyMMdd"))).arg(number);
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

void LoadingHandler::report(int progress)
{
    m_lastProgress = progress;
    emit progressUpdated(progress);
}

void LoadingHandler::run()
{
    const int n = int(rawFiles.size());
    m_lastProgress = -1;
    int base = 0; // run-wide number of the file's first record
    for (int i = 0; i < n; ++i) {
        if (isInterruptionRequested())
            break;
        // Every run is numbered from its first file on, also when that file
        // holds no record.
        if (i == 0 || m_runOfFile[i] != m_runOfFile[i - 1])
            base = 0;
        const qint64 records = startWorkers(i, base);
        if (awaitWorkers(i) && mode == Search) {
            collectMatches(i);
            base += int(records);
        }
        stopWorkers();
    }
    // A last file without a whole record reports only where it began: the
    // replay is complete all the same, and a bar left short of 100 would
    // say otherwise.
    if (n > 0 && m_lastProgress < 100 && !isInterruptionRequested())
        report(100);
}

qint64 LoadingHandler::startWorkers(int i, int base)
{
    const QString &path = rawFiles[i];
    const int workersPerFile = qMax(1, workerCount);
    const qint64 records = QFileInfo(path).size() / eventRecordSize;
    const qint64 q = records / workersPerFile;
    const qint64 r = records % workersPerFile;
    for (int k = 0; k < workersPerFile; ++k) {
        const qint64 count = k == workersPerFile - 1 ? q + r : q;
        if (count == 0)
            continue;
        const qint64 offset = k * q * eventRecordSize;
        const qint64 length = count * eventRecordSize;
        if (mode == Replay)
            workers.append(new LoadingDataWorker(path, offset, length, analyzer));
        else if (mode == Search)
            workers.append(new ListUpEventWorker(base, path, offset, length, analyzer));
    }
    for (LoadingDataWorker *worker : std::as_const(workers))
        worker->start();
    return records;
}

bool LoadingHandler::awaitWorkers(int i)
{
    const int n = int(rawFiles.size());
    for (;;) {
        if (isInterruptionRequested())
            return false;
        // A poll period, cut short when the file's last worker ends: the
        // next file starts at once instead of up to 100 ms later.
        QDeadlineTimer period(100);
        for (LoadingDataWorker *worker : std::as_const(workers)) {
            if (!worker->wait(period))
                break;
        }
        if (workers.isEmpty()) {
            report(100 * i / n);
            return true;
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
            return true;
    }
}

void LoadingHandler::collectMatches(int i)
{
    QList<int> found;
    for (const LoadingDataWorker *worker : std::as_const(workers))
        found += static_cast<const ListUpEventWorker *>(worker)->found();
    QList<int> *&list = (*matchedEvents)[m_runKeys[m_runOfFile[i]]];
    if (!list)
        list = new QList<int>;
    *list += found;
}
