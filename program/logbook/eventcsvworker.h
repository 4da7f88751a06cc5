#ifndef EVENTCSVWORKER_H
#define EVENTCSVWORKER_H

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>

class PulseExtractor;
class QSemaphore;

// Writes one CSV file of an export: the events at positions firstEvent to
// firstEvent + eventCount - 1 of the result lists, each read from its run's
// raw files and turned into one line with the decoding state it was given.
class EventCSVWorker : public QThread
{
public:
    EventCSVWorker(QStringList *dates, QStringList *runNumbers, QList<int> *runStarts, QList<int> *events,
                   int fileIndex, int firstEvent, int eventCount, QObject *parent = nullptr);

    // Percent done; 100 only once the file is complete.
    int progress() const { return m_progress.load(); }
    // Whether run() is over (ended, stopped or failed).
    bool hasEnded() const { return m_ended.load(std::memory_order_acquire); }
    // Why the file could not be written ("could not open %1", "could not
    // write %1"); empty when nothing failed. Read once hasEnded().
    QString failure() const { return m_failure; }

    QStringList *dates;
    QStringList *runNumbers;
    QList<int> *runStarts;
    QList<int> *events;
    int firstEvent;
    int eventCount;
    int fileIndex;
    QString exportDirectory;
    bool voltage = false;
    // Decodes the records; without it no line is written.
    std::shared_ptr<const PulseExtractor> decoder;
    // Released once when run() is over, so a waiting handler wakes at once.
    QSemaphore *endedSignal = nullptr;

protected:
    void run() override;

private:
    // The run whose block holds position p: the last run starting at or
    // before it, so a run without events never owns a position.
    int runOf(int p) const;
    // The raw files of run r, in the order the search counted its records.
    QStringList rawFilesOf(int r) const;
    // Writes the file; false when interrupted or failed.
    bool writeFile();

    std::atomic<int> m_progress { 0 };
    std::atomic<bool> m_ended { false };
    QString m_failure;
};

#endif // EVENTCSVWORKER_H
