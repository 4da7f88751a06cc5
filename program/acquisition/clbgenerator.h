#ifndef CLBGENERATOR_H
#define CLBGENERATOR_H

#include "calibrationtable.h"
#include "sharedobjects.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

// Builds a calibration table from events recorded with a constant reference
// voltage on every channel: first the offset of every cell (mean of the raw
// samples taken in it), then, on cell-corrected data, the offset of every
// sample position. Each stage needs eventCount events per cell or position.
//
// analyzeEvent runs in the event-stream reader thread and is the only writer
// after reset(); the GUI thread reads the progress (atomic) and saves the
// table only once it is complete.
class ClbGenerator : public QObject
{
    Q_OBJECT
public:
    explicit ClbGenerator(QObject *parent = nullptr);
    ~ClbGenerator() override;

    // Ignored unless n > 0.
    void setEventCount(int n);
    int getEventCount() const { return eventCount; }
    // Back to stage 0 with progress 0; the last table stays until stage 0 ends.
    void reset();
    bool isCompleted() const;
    int getProgress() const { return progress; }
    // False when no table was ever filled or the file could not be written.
    bool save(const QString &path) const;

    // Overall progress in percent (0 ... 100) for a stage's count against
    // eventCount; 64-bit, so counts beyond 2^31 / 100 do not overflow.
    static int overallProgress(qint64 stageCount, qint64 eventCount, int stage);

signals:
    void completed();
    void progressUpdated(int progress);

public slots:
    void analyzeEvent(QByteArray raw);

private:
    void addCellSamples(const uchar *channels);
    void addSampleOffsets(const uchar *channels);
    int minCellCount() const;
    void finishCellStage();
    void finishSampleStage();

    int eventCount = 1000;
    // [channel * cellCount + cell]
    std::unique_ptr<int[]> cellCounts;
    std::unique_ptr<double[]> cellSums;
    // [channel * cellCount + sample index]; indices 1 ... 995 are used.
    std::unique_ptr<double[]> sampleSums;
    // 64 bits: events that still arrive after completion keep counting.
    qint64 stageEvents = 0;
    std::atomic<int> progress { 0 };
    int stage = 0;
    std::unique_ptr<CalibrationTable> table;

    Q_DISABLE_COPY(ClbGenerator)
};

#endif // CLBGENERATOR_H
