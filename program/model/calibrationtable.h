#ifndef CALIBRATIONTABLE_H
#define CALIBRATIONTABLE_H

#include "digitizergeometry.h"

#include <QString>

#include <memory>

// Per channel, the offset of every DRS4 cell and of every sample position of
// the read-out window, subtracted from each raw ADC sample. Files: ".clb2"
// (object with "cell" and "sample") is read and written, the older ".clb"
// (array of cell offsets) only read.
//
// Not locked: it is loaded before analysis starts and only read while events
// are analysed, from any number of threads.
class CalibrationTable
{
public:
    CalibrationTable();
    explicit CalibrationTable(const QString &path);
    ~CalibrationTable();

    bool isLoaded() const { return loaded; }

    // adc minus the cell offset of (ch, cell) minus, when sample >= 0, the
    // sample offset of (ch, sample). Cell and sample indices wrap modulo the
    // cell count and the channel modulo the channel count, so any stop-cell
    // arithmetic stays inside the tables; without tables nothing is
    // subtracted. Runs for every analysed sample: no checks beyond the masks.
    double apply(double adc, int ch, int cell, int sample) const
    {
        const int row = (ch & (channelCount - 1)) * cellCount;
        double v = adc - m_cells[row + (cell & (cellCount - 1))];
        if (sample >= 0)
            v -= m_samples[row + (sample & (cellCount - 1))];
        return v;
    }

    // Ignored outside 0 <= ch < channelCount, 0 <= index < cellCount, or
    // while no tables exist.
    void setCellOffset(int ch, int cell, double value);
    void setSampleOffset(int ch, int sample, double value);

    // Releases the tables, then makes both with every entry 0 (not loaded).
    void allocate();
    // Releases both tables; not loaded.
    void clear();

    // Reads a calibration file of either form. A file that is missing, not
    // JSON or short of channels or values fails, and the table stays exactly
    // as it was.
    bool load(const QString &path);
    // Writes the object form atomically; false when there are no tables or
    // the file could not be written (an earlier file then survives).
    bool save(const QString &path) const;

private:
    static_assert((channelCount & (channelCount - 1)) == 0, "channel mask needs a power of two");
    static_assert((cellCount & (cellCount - 1)) == 0, "cell mask needs a power of two");

    void setTables(std::unique_ptr<double[]> cells, std::unique_ptr<double[]> samples);

    // channelCount * cellCount entries each, [channel * cellCount + index].
    std::unique_ptr<double[]> cellOffset;
    std::unique_ptr<double[]> sampleOffset;
    bool loaded = false;
    // What apply reads: the tables, or a shared table of zeros when there are none.
    const double *m_cells;
    const double *m_samples;

    Q_DISABLE_COPY(CalibrationTable)
};

#endif // CALIBRATIONTABLE_H
