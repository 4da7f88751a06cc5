#include "eventcsvworker.h"

#include "eventcsvhandler.h"
#include "pulseextractor.h"
#include "runinfo.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>

#include <algorithm>

EventCSVWorker::EventCSVWorker(QStringList *dates, QStringList *runNumbers, QList<int> *runStarts,
                               QList<int> *events, int fileIndex, int firstEvent, int eventCount,
                               QObject *parent)
    : QThread(parent), dates(dates), runNumbers(runNumbers), runStarts(runStarts), events(events),
      firstEvent(firstEvent), eventCount(eventCount), fileIndex(fileIndex)
{
}

int EventCSVWorker::runOf(int p) const
{
    const auto after = std::upper_bound(runStarts->cbegin(), runStarts->cend(), p);
    return int(after - runStarts->cbegin()) - 1;
}

void EventCSVWorker::run()
{
    if (writeFile() && !isInterruptionRequested())
        m_progress = 100;
    m_ended.store(true, std::memory_order_release);
    if (endedSignal)
        endedSignal->release();
}

bool EventCSVWorker::writeFile()
{
    const QString path = exportDirectory + QLatin1Char('/') + EventCSVHandler::fileName(fileIndex, voltage);
    // Unbuffered: each line goes out in one write whose outcome is known
    // at once, and nothing is left to fail at close.
    QFile csv(path);
    if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        m_failure = QStringLiteral("could not open %1").arg(path);
        return false;
    }
    // Made once here: the loop below runs for every event. The lines are
    // ASCII, the same bytes in every local 8-bit encoding.
    const std::unique_ptr<char[]> record(new char[eventRecordSize]);
    const std::unique_ptr<char[]> line(new char[PulseExtractor::csvLineCapacity]);

    // Where the walk through the current run's raw files stands.
    int run = -1;
    QStringList rawFiles;
    int fileAt = 0;
    qint64 skipped = 0;
    qint64 recordsInFile = 0;
    QFile raw;
    const auto recordsOf = [&rawFiles](int at) {
        return at < rawFiles.size() ? QFileInfo(rawFiles.at(at)).size() / eventRecordSize : 0;
    };

    int written = 0;
    const int end = std::min<qint64>(qint64(firstEvent) + eventCount, events->size());
    for (int p = firstEvent; p < end; ++p) {
        if (isInterruptionRequested())
            return false;
        QThread::msleep(0);

        const int r = runOf(p);
        const qint64 event = events->at(p);
        if (r != run || event < skipped) {
            if (r != run) {
                run = r;
                rawFiles.clear();
                if (r >= 0 && r < dates->size() && r < runNumbers->size()) {
                    bool ok = false;
                    const int number = runNumbers->at(r).toInt(&ok);
                    const RunInfo info(ok ? number : 0,
                                       QDate::fromString(dates->at(r), QStringLiteral("yyyyMMdd")));
                    const QList<int> indices = info.rawFileIndices();
                    for (int index : indices)
                        rawFiles.append(info.rawFilePath(index));
                }
            }
            raw.close();
            fileAt = 0;
            skipped = 0;
            recordsInFile = recordsOf(0);
        }

        qint64 i = event - skipped;
        while (fileAt < rawFiles.size() && i >= recordsInFile) {
            skipped += recordsInFile;
            i -= recordsInFile;
            raw.close();
            recordsInFile = recordsOf(++fileAt);
        }

        // An event that its run's files no longer hold, or whose record
        // cannot be read whole, is left out: the decoder only ever gets a
        // whole record.
        if (i >= 0 && fileAt < rawFiles.size()) {
            if (!raw.isOpen()) {
                QThread::msleep(10);
                if (isInterruptionRequested())
                    return false;
                raw.setFileName(rawFiles.at(fileAt));
                raw.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
            }
            if (decoder && raw.isOpen() && raw.seek(i * eventRecordSize)
                && raw.read(record.get(), eventRecordSize) == eventRecordSize) {
                const qsizetype length = decoder->csvLine(record.get(), eventRecordSize, voltage, line.get());
                if (csv.write(line.get(), length) != length) {
                    m_failure = QStringLiteral("could not write %1").arg(path);
                    return false;
                }
            }
        }

        ++written;
        m_progress = int(std::min<qint64>(qint64(written) * 100 / std::max(1, eventCount), 99));
    }
    return true;
}
