/*
 * A range reader that filters records instead of analysing them: each record that passes the
 * analyser's filter adds its run-wide index, and run() copies the collected list into foundEvents
 * when the read ends.
 */
#include "listupeventworker.h"

#include "analyzer.h"

ListUpEventWorker::ListUpEventWorker(int baseEventIndex, QString file, qint64 offset, qint64 length,
                                     Analyzer *analyzer)
    : LoadingDataWorker(file, offset, length, analyzer), foundEvents(new QList<int>),
      baseEventIndex(baseEventIndex)
{
}

ListUpEventWorker::~ListUpEventWorker()
{
    delete foundEvents;
}

void ListUpEventWorker::run()
{
    m_found.clear();
    if (m_analyzer)
        readRange();
    *foundEvents = m_found;
    m_found.clear();
}

void ListUpEventWorker::handleRecords(const char *records, int count, int firstInRange)
{
    // For example, a base of 1000, an offset at record 128 and a chunk starting 64 records into
    // the range give 1192 for the chunk's first record.
    const int first = baseEventIndex + int(offset / eventRecordSize) + firstInRange;
    for (int j = 0; j < count; ++j) {
        const QByteArray record
            = QByteArray::fromRawData(records + qsizetype(j) * eventRecordSize, eventRecordSize);
        if (m_analyzer->passesFilter(record))
            m_found.append(first + j);
    }
}
