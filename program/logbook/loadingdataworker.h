#ifndef LOADINGDATAWORKER_H
#define LOADINGDATAWORKER_H

#include "sharedobjects.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <algorithm>

#include <atomic>

class Analyzer;
class QFile;

// The most one read of a worker asks for: 64 records.
inline const qint64 loadingChunkSize = qint64(eventRecordSize) * 64;

// Replays one contiguous range of whole records of a raw file through the
// analyser, in chunks of loadingChunkSize. A plain thread without signals:
// its handler polls progress() and waits for it to end. An interruption
// request is looked at once per chunk.
class LoadingDataWorker : public QThread
{
public:
    // offset and length are multiples of eventRecordSize. The records go to
    // the given analyser, else to the shared one.
    LoadingDataWorker(QString file, qint64 offset, qint64 length, Analyzer *analyzer = nullptr);
    ~LoadingDataWorker() override;

    // Percentage of the range done, 0 to 100.
    int progress() const { return m_progress.load(std::memory_order_relaxed); }

protected:
    void run() override;

    // Reads the range chunk by chunk and hands each chunk's whole records
    // to handleRecords. Stops at an interruption request, and after the
    // whole records of a read that came back short or failed: such a file
    // shrank or is locked, and asking again would never end.
    void readRange();
    // count records back to back at records; firstInRange is the index of
    // the first within the worker's range. Replay analyses them.
    virtual void handleRecords(const char *records, int count, int firstInRange);

    QFile *file;
    qint64 offset;
    qint64 length;
    Analyzer *m_analyzer;

private:
    std::atomic<int> m_progress { 0 };
};

#endif // LOADINGDATAWORKER_H
