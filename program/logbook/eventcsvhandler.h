#ifndef EVENTCSVHANDLER_H
#define EVENTCSVHANDLER_H

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

class EventCSVWorker;

// Writes the events of a search result as numbered CSV files, one worker
// thread per file and at most workerCount at a time, and reports one overall
// percentage. The four lists belong to the event list; they are read, never
// copied or changed, while the export runs.
class EventCSVHandler : public QThread
{
    Q_OBJECT
public:
    EventCSVHandler(QStringList *dates, QStringList *runNumbers, QList<int> *runStarts, QList<int> *events,
                    int workerCount, QObject *parent = nullptr);
    ~EventCSVHandler() override;

    // Stops the export (blocking until it has) and removes every CSV file of
    // the chosen kind from the export directory.
    void cancel();
    void stopWorkers();

    // Events in one file of at most maxCsvSizeMB, from an estimate of the
    // text length of one value with its comma.
    static int eventsPerFile(int maxCsvSizeMB, bool voltage);
    static QString fileName(int index, bool voltage);
    // Matches every file name fileName gives for this kind.
    static QString fileNamePattern(bool voltage);

    QStringList *dates;
    QStringList *runNumbers;
    QList<int> *runStarts;
    QList<int> *events;
    int workerCount;
    int maxCsvSizeMB = 1;
    QList<EventCSVWorker *> workers;
    QString exportDirectory;
    bool voltage = false;

signals:
    void progressUpdated(int progress);

protected:
    void run() override;
};

#endif // EVENTCSVHANDLER_H
