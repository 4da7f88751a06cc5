#ifndef LOADINGHANDLER_H
#define LOADINGHANDLER_H

#include "runinfo.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QThread>

class Analyzer;
class LoadingDataWorker;

// The replay engine: reads raw files back, one after another. Each file's
// whole records are split into workerCount contiguous ranges, each read by
// its own worker thread, polled every 100 ms for one overall
// progressUpdated percentage. Replay hands the records to the analyser;
// Search runs them through its event filter and collects the run-wide
// numbers of those that pass in matchedEvents, under "<date>_<run>" of the
// run each file was given with.
//
// finished() follows the last file or an interruption alike. The owner
// cancels (or awaits) a running handler before destroying it.
class LoadingHandler : public QThread
{
    Q_OBJECT
public:
    enum Mode { Replay = 0, Search = 1 };

    // The runs' files, run by run; a search numbers each run's records from
    // its first file on.
    LoadingHandler(Analyzer *analyzer, const QList<RunFiles> &runs, int workerCount, QObject *parent = nullptr);
    // Files of no run in particular, all a replay needs; a search numbers
    // them as one run without date or number.
    LoadingHandler(Analyzer *analyzer, const QStringList &rawFiles, int workerCount, QObject *parent = nullptr);
    ~LoadingHandler() override;

    // Search results; valid once finished() has been emitted.
    const QMap<QString, QList<int> *> &matches() const { return *matchedEvents; }
    // The key of a run's search results: "<yyyyMMdd>_<number>".
    static QString runKey(QDate date, int number);

    QList<LoadingDataWorker *> workers;
    QMap<QString, QList<int> *> *matchedEvents;
    // Every run's files, one after another.
    QStringList rawFiles;
    int workerCount;
    Analyzer *analyzer;
    int mode;

signals:
    void progressUpdated(int progress);

public slots:
    // Stops the handler and waits until its thread has ended (blocks the
    // caller for up to its poll period plus a chunk of every worker).
    void cancel();

protected:
    void run() override;

private:
    // Creates and starts the workers of file i; returns its whole records.
    // base is the run-wide number of the file's first record.
    qint64 startWorkers(int i, int base);
    // Polls the running workers of file i until they end (true) or the
    // handler is interrupted (false).
    bool awaitWorkers(int i);
    // Appends the file's matches, in worker order, to its run's list.
    void collectMatches(int i);
    void report(int progress);
    void stopWorkers();

    // The search key of each run given, and the run of each raw file.
    QStringList m_runKeys;
    QList<int> m_runOfFile;
    int m_lastProgress = -1;
};

#endif // LOADINGHANDLER_H
