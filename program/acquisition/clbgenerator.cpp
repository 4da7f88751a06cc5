/*
 * Builds the two-stage calibration from raw event records. analyzeEvent takes a record's channel
 * samples from its end, adds them to per-cell sums until every cell has eventCount samples, then
 * turns those sums into the table's cell offsets. The following eventCount events are corrected
 * with that table, and their sums per sample position become the sample offsets. Progress runs 0
 * to 50 over the first stage and 50 to 100 over the second.
 */
#include "clbgenerator.h"

#include <algorithm>

namespace {

constexpr int tableSize = channelCount * cellCount;
// The channel samples fill the end of the record, two bytes each; whatever comes before them is
// skipped as header.
constexpr int headerSize = eventRecordSize - channelCount * cellCount * 2;

inline int signedWord(const uchar *words, int k)
{
    // Big-endian two's complement: bytes 0xFF 0xFE give -2.
    return qint16(quint16((words[2 * k] << 8) | words[2 * k + 1]));
}

// The cell in which sample 1 of a channel was taken; the mask gives the
// non-negative remainder also for a negative stop word.
inline int firstCell(const uchar *words)
{
    return signedWord(words, 0) & (cellCount - 1);
}

} // namespace

ClbGenerator::ClbGenerator(QObject *parent)
    : QObject(parent), cellCounts(new int[tableSize]()), cellSums(new double[tableSize]()),
      sampleSums(new double[tableSize]()), table(new CalibrationTable)
{
}

ClbGenerator::~ClbGenerator() = default;

void ClbGenerator::setEventCount(int n)
{
    if (n > 0)
        eventCount = n;
}

void ClbGenerator::reset()
{
    // The table is left alone: finishCellStage allocates and fills it anew.
    std::fill_n(cellCounts.get(), tableSize, 0);
    std::fill_n(cellSums.get(), tableSize, 0.0);
    std::fill_n(sampleSums.get(), tableSize, 0.0);
    stageEvents = 0;
    progress = 0;
    stage = 0;
}

bool ClbGenerator::isCompleted() const
{
    // Only the end of the second stage reaches 100, since the first stage's end gives (100 + 0) /
    // 2 = 50.
    return progress == 100;
}

bool ClbGenerator::save(const QString &path) const
{
    return table->save(path);
}

int ClbGenerator::overallProgress(qint64 stageCount, qint64 eventCount, int stage)
{
    if (eventCount <= 0)
        return 0;
    // Example: stage 0 with 500 of 1000 events gives (50 + 0) / 2 = 25; stage 1 with 1000 of 1000
    // gives (100 + 100) / 2 = 100.
    const qint64 p = (stageCount * 100 / eventCount + stage * 100) / 2;
    return int(std::min<qint64>(p, 100));
}

void ClbGenerator::analyzeEvent(QByteArray raw)
{
    // Records too short to hold every channel's samples are dropped without counting.
    if (raw.size() < eventRecordSize)
        return;
    const auto *channels = reinterpret_cast<const uchar *>(raw.constData()) + headerSize;

    qint64 stageCount;
    // The stage switch is kept back until after the progress, so the event that ends stage 0 is
    // reported as 50 rather than as stage 1's 100.
    int newStage = stage;
    if (stage == 0) {
        addCellSamples(channels);
        const int minCount = minCellCount();
        // Stage 0 ends when even the least-sampled cell has eventCount samples.
        if (minCount == eventCount) {
            finishCellStage();
            newStage = 1;
        }
        stageCount = minCount;
    } else {
        addSampleOffsets(channels);
        ++stageEvents;
        if (stageEvents == eventCount)
            finishSampleStage();
        stageCount = stageEvents;
    }

    const int p = overallProgress(stageCount, eventCount, stage);
    // Signals go out only on a change, so events arriving after completion stay at 100 and emit
    // nothing further.
    if (p != progress) {
        progress = p;
        emit progressUpdated(p);
        if (p == 100)
            emit completed();
    }
    stage = newStage;
}

void ClbGenerator::addCellSamples(const uchar *channels)
{
    for (int ch = 0; ch < channelCount; ++ch) {
        const uchar *words = channels + ch * cellCount * 2;
        const int first = firstCell(words);
        int *counts = cellCounts.get() + ch * cellCount;
        double *sums = cellSums.get() + ch * cellCount;
        for (int i = firstSample; i <= lastSample; ++i) {
            // Sample i lies i - 1 cells after the first cell and wraps around the ring: with first
            // = cellCount - 1, sample 2 falls in cell 0.
            const int cell = (first + i - 1) & (cellCount - 1);
            sums[cell] += signedWord(words, i);
            ++counts[cell];
        }
    }
}

void ClbGenerator::addSampleOffsets(const uchar *channels)
{
    for (int ch = 0; ch < channelCount; ++ch) {
        const uchar *words = channels + ch * cellCount * 2;
        const int first = firstCell(words);
        double *sums = sampleSums.get() + ch * cellCount;
        for (int i = firstSample; i <= lastSample; ++i) {
            const int cell = (first + i - 1) & (cellCount - 1);
            // Sums are kept by sample position i, not by cell, so position-dependent offsets
            // remain after the cell correction.
            sums[i] += table->apply(signedWord(words, i), ch, cell, -1);
        }
    }
}

int ClbGenerator::minCellCount() const
{
    return *std::min_element(cellCounts.get(), cellCounts.get() + tableSize);
}

void ClbGenerator::finishCellStage()
{
    table->allocate();
    for (int ch = 0; ch < channelCount; ++ch)
        for (int cell = 0; cell < cellCount; ++cell) {
            const int k = ch * cellCount + cell;
            // Every count is at least eventCount, which setEventCount keeps positive, so this
            // never divides by zero.
            table->setCellOffset(ch, cell, cellSums[k] / cellCounts[k]);
        }
}

void ClbGenerator::finishSampleStage()
{
    for (int ch = 0; ch < channelCount; ++ch)
        for (int i = 0; i < cellCount; ++i)
            table->setSampleOffset(ch, i, sampleSums[ch * cellCount + i] / double(stageEvents));
}
