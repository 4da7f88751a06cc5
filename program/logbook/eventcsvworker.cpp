#include "eventcsvworker.h"

#include "eventcsvhandler.h"
#include "pulseextractor.h"
#include "runinfo.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>

#include <algorithm>

namespace {

// Where the walk through one run's raw files stands. The events of a run
// come in ascending order, so the walk only goes forward; it starts over
// for another run, or for an event before the file it stands in.
class RawWalk
{
public:
    void startRun(const QStringList &files)
    {
        rawFiles = files;
        restart();
    }
    void restart()
    {
        raw.close();
        fileAt = 0;
        skipped = 0;
        recordsInFile = recordsOf(0);
    }
    // Whether the event lies before the file the walk stands in.
    bool isBehind(qint64 event) const { return event < skipped; }
    // Moves on to the file that holds the run-wide event: its index in that
    // file, or -1 when the run's files do not hold it.
    qint64 find(qint64 event)
    {
        qint64 i = event - skipped;
        while (fileAt < rawFiles.size() && i >= recordsInFile) {
            skipped += recordsInFile;
            i -= recordsInFile;
            raw.close();
            recordsInFile = recordsOf(++fileAt);
        }
        return i >= 0 && fileAt < rawFiles.size() ? i : -1;
    }
    bool isOpen() const { return raw.isOpen(); }
    void open()
    {
        raw.setFileName(rawFiles.at(fileAt));
        raw.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // Record i of the open file, whole, into record.
    bool read(qint64 i, char *record)
    {
        return raw.isOpen() && raw.seek(i * eventRecordSize)
            && raw.read(record, eventRecordSize) == eventRecordSize;
    }

private:
    qint64 recordsOf(int at) const
    {
        return at < rawFiles.size() ? QFileInfo(rawFiles.at(at)).size() / eventRecordSize : 0;
    }

    QStringList rawFiles;
    int fileAt = 0;
    qint64 skipped = 0;
    qint64 recordsInFile = 0;
    QFile raw;
};

} // namespace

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

QStringList EventCSVWorker::rawFilesOf(int r) const
{
    if (r < 0 || r >= dates->size() || r >= runNumbers->size())
        return {};
    bool ok = false;
    const int number = runNumbers->at(r).toInt(&ok);
    return RunInfo(ok ? number : 0, QDate::fromString(dates->at(r), QStringLiteral("yyyyMMdd"))).files().rawFiles;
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

    RawWalk walk;
    int run = -1;
    int written = 0;
    const int end = std::min<qint64>(qint64(firstEvent) + eventCount, events->size());
    for (int p = firstEvent; p < end; ++p) {
        if (isInterruptionRequested())
            return false;
        QThread::msleep(0);

        const int r = runOf(p);
        const qint64 event = events->at(p);
        if (r != run) {
            run = r;
            walk.startRun(rawFilesOf(r));
        } else if (walk.isBehind(event)) {
            walk.restart();
        }

        // An event that its run's files no longer hold, or whose record
        // cannot be read whole, is left out: the decoder only ever gets a
        // whole record.
        const qint64 i = walk.find(event);
        if (i >= 0) {
            if (!walk.isOpen()) {
                QThread::msleep(10);
                if (isInterruptionRequested())
                    return false;
                walk.open();
            }
            if (decoder && walk.read(i, record.get())) {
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
