#ifndef EVENTCSVHANDLER_H
#define EVENTCSVHANDLER_H

#include <QList>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

class EventCSVWorker;
class PulseExtractor;

// Writes the events of a search result as numbered CSV files, one worker
// thread per file and at most workerCount at a time, and reports one overall
// percentage. The four lists belong to the event list; they are read, never
// copied or changed, while the export runs. Every line is decoded with the
// analyser's calibration as it stood when the export was started, whatever
// the analyser is set up with meanwhile.
class EventCSVHandler : public QThread
{
    Q_OBJECT
public:
    EventCSVHandler(QStringList *dates, QStringList *runNumbers, QList<int> *runStarts, QList<int> *events,
                    int workerCount, QObject *parent = nullptr);
    ~EventCSVHandler() override;

    // Takes a copy of the shared analyser's decoding state for this export,
    // then starts the thread (nothing happens while it runs).
    void start(QThread::Priority priority = QThread::InheritPriority);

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
    // A CSV file could not be opened or written ("could not open %1",
    // "could not write %1"): the export stopped without completing. Emitted
    // once, from the handler's thread.
    void failed(const QString &text);

protected:
    void run() override;

private:
    std::shared_ptr<const PulseExtractor> m_decoder;
    // One release per worker that has ended: the poll wakes at once.
    QSemaphore m_workerEnded;
};

#endif // EVENTCSVHANDLER_H
