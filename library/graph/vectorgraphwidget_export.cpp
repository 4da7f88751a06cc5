// CSV export of VectorGraphWidget.
#include "vectorgraphwidget.h"

#include "graphcommon_p.h"

#include "utils.h"

#include <QSaveFile>

bool VectorGraphWidget::writeCsv(const QString &path)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    // The remembered path is set before any content is written.
    setSaveFilePath(path);

    QString text;
    // Index and value pairs are written only when the index list is exactly as long as the data.
    // Otherwise each line holds one value.
    const bool withIndex = m_index.size() == m_data.size();
    for (qsizetype i = 0; i < m_data.size(); ++i) {
        if (withIndex)
            text += vossig::numberText(m_index[i]) + QLatin1Char(',') + vossig::numberText(m_data[i])
                + QLatin1Char('\n');
        else
            text += vossig::numberText(m_data[i]) + QLatin1Char('\n');
    }
    return vossig::commitText(file, text);
}

void VectorGraphWidget::onSaveCsv()
{
    vossig::saveCsvWithDialog(this, [this](const QString &path) { return writeCsv(path); });
}
