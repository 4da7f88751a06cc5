#ifndef EVENTCSVWORKER_H
#define EVENTCSVWORKER_H

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

// Writes one CSV file of an export: the events at positions firstEvent to
// firstEvent + eventCount - 1 of the result lists, each read from its run's
// raw files and turned into one line by the analyser.
class EventCSVWorker : public QThread
{
public:
    EventCSVWorker(QStringList *dates, QStringList *runNumbers, QList<int> *runStarts, QList<int> *events,
                   int fileIndex, int firstEvent, int eventCount, QObject *parent = nullptr);

    // Percent done; 100 only once the file is complete.
    int progress() const { return m_progress.load(); }

    QStringList *dates;
    QStringList *runNumbers;
    QList<int> *runStarts;
    QList<int> *events;
    int firstEvent;
    int eventCount;
    int fileIndex;
    QString exportDirectory;
    bool voltage = false;

protected:
    void run() override;

private:
    // The run whose block holds position p: the last run starting at or
    // before it, so a run without events never owns a position.
    int runOf(int p) const;

    std::atomic<int> m_progress { 0 };
};

#endif // EVENTCSVWORKER_H
