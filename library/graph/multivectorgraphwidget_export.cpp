// CSV export of MultiVectorGraphWidget.
#include "multivectorgraphwidget.h"

#include "multivectorgraphwidget_p.h"

#include "utils.h"

#include <QSaveFile>

using vossig::numberText;

// The records the export writes for the mode, and the header line ending in
// "\n" (empty when none is written).
QList<MultiVectorGraphWidget::Data> MultiVectorGraphWidget::exportRecords(QString &header)
{
    // S splits a series index into group s / S (shown plus m_groupOffset) and channel s % S; with
    // S = 4 and offset 1, series 9 is labelled group 3, channel 1.
    const int S = groupSize();
    QList<Data> records;
    QStringList labels;
    bool withHeader = true;
    switch (m_addType) {
    case AddNone:
        records = m_series;
        // Labels are collected only for enabled records, because vector2Csv skips disabled ones
        // too; that is what keeps each header cell above its column.
        for (int s = 0; s < records.size(); ++s) {
            if (records[s].enabled) {
                labels << QStringLiteral("%1 %2 - %3 %4")
                              .arg(m_groupLabel, QString::number(qint64(s / S) + m_groupOffset),
                                   m_channelLabel, QString::number(s % S));
            }
        }
        break;
    case AddGroup:
        records = vossig::groupSums(m_series, S);
        // With fewer than two group sums the header is left out, and the file holds only the
        // numbers.
        withHeader = records.size() >= 2;
        for (int g = 0; g < records.size(); ++g) {
            if (records[g].enabled)
                labels << QStringLiteral("%1 %2").arg(m_groupLabel,
                                                      QString::number(qint64(g) + m_groupOffset));
        }
        break;
    case AddChannel:
        records = vossig::channelSums(m_series, S);
        for (int c = 0; c < records.size(); ++c) {
            if (records[c].enabled)
                labels << QStringLiteral("%1 %2").arg(m_channelLabel, QString::number(c));
        }
        break;
    default:
        // The sum the graph shows: visible series only.
        records << vossig::visibleSum(m_series);
        labels << QStringLiteral("All");
        break;
    }

    // Cleared first, so an empty header is how the caller learns that none is written.
    header.clear();
    if (withHeader) {
        // The index column gets its own header cell so the labels stay above
        // their columns.
        if (!m_manualIndex.isEmpty())
            labels.prepend(m_nameX);
        // Labels are joined as they are, without quoting.
        header = labels.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return records;
}

// Row i holds index value i, when there is an index, and then value i of each enabled record. A
// record shorter than the rest leaves an empty cell, but its comma stays. For records of lengths 3
// and 5 there are 5 rows, with the first column's cells empty in rows 3 and 4. With no enabled
// records the body is empty.
QString MultiVectorGraphWidget::vector2Csv(const QList<MultiVectorGraphWidget::Data> &records)
{
    QString body;
    const bool withIndex = !m_manualIndex.isEmpty();
    for (qsizetype i = 0;; ++i) {
        QString line;
        bool firstCell = true;
        bool anyValue = false;
        if (withIndex) {
            // Past the end of the index the cell stays empty, keeping the
            // columns in place.
            if (i < m_manualIndex.size())
                line += numberText(m_manualIndex[i]);
            firstCell = false;
        }
        for (const Data &d : records) {
            if (!d.enabled)
                continue;
            if (!firstCell)
                line += QLatin1Char(',');
            firstCell = false;
            if (i < d.values.size()) {
                line += numberText(d.values[i]);
                anyValue = true;
            }
        }
        // Rows end at the first one in which no record has a value; a longer index alone never
        // adds rows.
        if (!anyValue)
            break;
        body += line;
        body += QLatin1Char('\n');
    }
    return body;
}

bool MultiVectorGraphWidget::writeCsv(const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    // The path is recorded once the file opens, before anything is written, so it is kept even if
    // the write fails.
    setSaveFilePath(path);
    QString header;
    const QList<Data> records = exportRecords(header);
    // The header comes first and the rows follow, in a single text commit.
    return vossig::commitText(file, header + vector2Csv(records));
}

void MultiVectorGraphWidget::onSaveCsv()
{
    // writeCsv is handed to the dialog helper as its callback, so a path chosen there goes through
    // the same export.
    vossig::saveCsvWithDialog(this, [this](const QString &path) { return writeCsv(path); });
}
