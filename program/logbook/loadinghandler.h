#ifndef LOADINGHANDLER_H
#define LOADINGHANDLER_H

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QThread>

class Analyzer;
class LoadingDataWorker;

// Reads raw files back, one after another: each file's whole records are
// split into workerCount contiguous ranges, each read by its own worker
// thread, polled every 100 ms for one overall progressUpdated percentage.
// Replay (mode 0) hands the records to the analyser; search (mode 1) runs
// them through its event filter and collects the run-wide numbers of those
// that pass in matchedEvents, under "<date>_<run>" of each file's name.
//
// finished() follows the last file or an interruption alike. The owner
// cancels (or awaits) a running handler before destroying it.
class LoadingHandler : public QThread
{
    Q_OBJECT
public:
    enum Mode { Replay = 0, Search = 1 };

    LoadingHandler(Analyzer *analyzer, QStringList rawFiles, int workerCount, QObject *parent = nullptr);
    ~LoadingHandler() override;

    // Search results; valid once finished() has been emitted.
    const QMap<QString, QList<int> *> &matches() const { return *matchedEvents; }

    QList<LoadingDataWorker *> workers;
    QMap<QString, QList<int> *> *matchedEvents;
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
    void stopWorkers();
    // Date and run number of a raw file "<date>_<run>_<index>.raw"; a name
    // without them gives empty parts rather than a crash.
    static void runOfFile(const QString &path, QString *date, QString *run);
};

#endif // LOADINGHANDLER_H
