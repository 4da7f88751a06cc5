/*
 * Reads one byte range of a raw file on its own thread, chunk by chunk, and passes each chunk's
 * whole records to handleRecords, which here analyses them. A subclass overrides handleRecords and
 * calls readRange from its own run().
 */
#include "loadingdataworker.h"

#include "analyzer.h"

#include <QFile>

LoadingDataWorker::LoadingDataWorker(QString file, qint64 offset, qint64 length, Analyzer *analyzer)
    : file(new QFile(file)), offset(offset), length(length),
      m_analyzer(analyzer ? analyzer : SharedObjects::analyzer)
{
}

LoadingDataWorker::~LoadingDataWorker()
{
    file->close();
    delete file;
}

void LoadingDataWorker::run()
{
    if (!m_analyzer)
        return;
    readRange();
}

void LoadingDataWorker::handleRecords(const char *records, int count, int)
{
    m_analyzer->analyzeEvents(records, count);
}

void LoadingDataWorker::readRange()
{
    if (!file->open(QIODevice::ReadOnly) || !file->seek(offset))
        return;
    // The buffer is at most one chunk, and smaller for a range shorter than a chunk.
    QByteArray chunk(int(std::min(length, loadingChunkSize)), Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        if (isInterruptionRequested())
            break;
        yieldCurrentThread();
        const qint64 want = std::min(length - done, loadingChunkSize);
        const qint64 got = file->read(chunk.data(), want);
        const int records = got > 0 ? int(got / eventRecordSize) : 0;
        if (records > 0) {
            handleRecords(chunk.constData(), records, int(done / eventRecordSize));
            done += qint64(records) * eventRecordSize;
            // Progress is whole records done over the range: 64 of 256 records gives 25.
            m_progress.store(int(done * 100 / length), std::memory_order_relaxed);
        }
        if (got < want)
            break;
    }
    file->close();
}
