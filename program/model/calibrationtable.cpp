/*
 * Loads, saves and edits per-channel cell and sample offset tables. Both owned tables are replaced
 * only through setTables, which also repoints the pointers apply reads, to the tables or to a
 * shared table of zeros. load parses into fresh tables and installs them only after every check,
 * so a failure keeps the previous state.
 */
#include "calibrationtable.h"

#include "jsonfile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int tableSize = channelCount * cellCount;

const QString cellKey = QStringLiteral("cell");
const QString sampleKey = QStringLiteral("sample");

// Read by apply whenever a table is missing, so apply never has to test for null.
const double zeroTable[tableSize] = {};

std::unique_ptr<double[]> zeroedTable()
{
    // The () value-initialises the array, so every entry starts at 0.
    return std::unique_ptr<double[]>(new double[tableSize]());
}

// Copies channelCount arrays of at least cellCount values from tables into
// target; false when the shape falls short. Values that are not numbers read
// as 0.
bool readTable(const QJsonArray &tables, double *target)
{
    // Channels or values beyond the counts are ignored; only a shortfall fails.
    if (tables.size() < channelCount)
        return false;
    for (int ch = 0; ch < channelCount; ++ch) {
        const QJsonValue channel = tables.at(ch);
        if (!channel.isArray())
            return false;
        const QJsonArray values = channel.toArray();
        if (values.size() < cellCount)
            return false;
        for (int i = 0; i < cellCount; ++i)
            target[ch * cellCount + i] = values.at(i).toDouble(0.0);
    }
    return true;
}

QJsonArray tableToJson(const double *table)
{
    QJsonArray tables;
    for (int ch = 0; ch < channelCount; ++ch) {
        QJsonArray values;
        for (int i = 0; i < cellCount; ++i)
            values.append(table[ch * cellCount + i]);
        tables.append(values);
    }
    return tables;
}

} // namespace

// Both read pointers start at the zero table, so apply works before any load.
CalibrationTable::CalibrationTable() : m_cells(zeroTable), m_samples(zeroTable) { }

CalibrationTable::CalibrationTable(const QString &path) : CalibrationTable()
{
    // The result is dropped; isLoaded tells whether the file was read.
    load(path);
}

CalibrationTable::~CalibrationTable() = default;

void CalibrationTable::setCellOffset(int ch, int cell, double value)
{
    if (cellOffset && ch >= 0 && ch < channelCount && cell >= 0 && cell < cellCount)
        cellOffset[ch * cellCount + cell] = value;
}

void CalibrationTable::setSampleOffset(int ch, int sample, double value)
{
    if (sampleOffset && ch >= 0 && ch < channelCount && sample >= 0 && sample < cellCount)
        sampleOffset[ch * cellCount + sample] = value;
}

void CalibrationTable::setTables(std::unique_ptr<double[]> cells, std::unique_ptr<double[]> samples)
{
    cellOffset = std::move(cells);
    sampleOffset = std::move(samples);
    // Keeps the read pointers in step with the owned tables; a null table leaves apply subtracting
    // 0.
    m_cells = cellOffset ? cellOffset.get() : zeroTable;
    m_samples = sampleOffset ? sampleOffset.get() : zeroTable;
}

void CalibrationTable::allocate()
{
    clear();
    // clear resets loaded first, so the zeroed tables count as not loaded.
    setTables(zeroedTable(), zeroedTable());
}

void CalibrationTable::clear()
{
    loaded = false;
    setTables(nullptr, nullptr);
}

bool CalibrationTable::load(const QString &path)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return false;

    // The form is told by the content, not by the file name.
    QJsonArray cells;
    QJsonValue samples;
    // An array is the older form holding only cell offsets; an object needs a "cell" array, while
    // "sample" is optional.
    if (document.isArray()) {
        cells = document.array();
    } else if (document.isObject()) {
        const QJsonObject object = document.object();
        const QJsonValue cellValue = object.value(cellKey);
        if (!cellValue.isArray())
            return false;
        cells = cellValue.toArray();
        samples = object.value(sampleKey);
    } else {
        return false;
    }

    // Filled here and installed only below, after both reads succeed.
    std::unique_ptr<double[]> newCells = zeroedTable();
    std::unique_ptr<double[]> newSamples = zeroedTable();
    if (!readTable(cells, newCells.get()))
        return false;
    // A file without sample offsets has them all 0; one that has them must
    // have them all.
    if (!samples.isUndefined() && !samples.isNull()) {
        if (!samples.isArray() || !readTable(samples.toArray(), newSamples.get()))
            return false;
    }
    setTables(std::move(newCells), std::move(newSamples));
    loaded = true;
    return true;
}

bool CalibrationTable::save(const QString &path) const
{
    // Without both tables, as after clear or default construction, nothing is written.
    if (!cellOffset || !sampleOffset)
        return false;
    QJsonObject object;
    object.insert(cellKey, tableToJson(cellOffset.get()));
    object.insert(sampleKey, tableToJson(sampleOffset.get()));
    return jsonFile::write(path, object);
}
