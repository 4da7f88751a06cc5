/*
 * Describes one saved histogram set and maps it to files: a folder named by the set prefix and the
 * number inside the workspace histograms directory, with an information JSON file and a parameters
 * file inside it. Paths are rebuilt from SharedObjects::params on every call, so each path is
 * empty while no parameter container exists. writeInformation creates the folder and then writes
 * the title, the description, the number as text and parallel arrays of related run numbers and
 * dates. readInformation reads these back tolerantly.
 */
#include "histogramsinfo.h"

#include "jsonfile.h"
#include "params.h"
#include "paramskeys.h"
#include "runinfo.h"
#include "sharedobjects.h"
#include "storageparams.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

#include <climits>
#include <set>

namespace {

const QString &folderPrefix = paramsKeys::histogramsSetFolderPrefix;
// Related dates are written and parsed as year, month and day digits without separators; a text
// that does not match reads as an invalid QDate.
const QString dateFormat = QStringLiteral("yyyyMMdd");

const QString titleKey = QStringLiteral("Title");
const QString descriptionKey = QStringLiteral("Description");
const QString idKey = QStringLiteral("Id");
const QString relatedRunNoKey = QStringLiteral("Related Run No.");
const QString relatedDateKey = QStringLiteral("Related Date");

// A null errorText is left alone; the message names the path even when that path is empty.
void setError(QString *errorText, const QString &path)
{
    if (errorText)
        *errorText = QStringLiteral("could not open %1").arg(path);
}

// Empty while SharedObjects::params is null, which every path builder below treats as having no
// folder.
QString histogramsDirectory()
{
    return SharedObjects::params ? SharedObjects::params->storageParams->histogramsDirectory() : QString();
}

} // namespace

HistogramsInfo::HistogramsInfo(int number) : m_number(number) { }

// Takes the number before adding the runs; no folder is created here.
HistogramsInfo::HistogramsInfo(const QList<RunInfo *> &runs) : m_number(nextNumber())
{
    addRelatedRuns(runs);
}

HistogramsInfo::~HistogramsInfo() = default;

bool HistogramsInfo::hasTitleAndDescription(const QString &title, const QString &description) const
{
    return title == m_title && description == m_description;
}

void HistogramsInfo::relatedRunAt(int i, int *number, QDate *date) const
{
    const QPair<int, QDate> &run = relatedRuns.at(i);
    *number = run.first;
    *date = run.second;
}

void HistogramsInfo::addRelatedRuns(const QList<RunInfo *> &runs)
{
    // Each pointer is dereferenced, so the list must hold no nulls; the same run given twice is
    // kept twice.
    for (const RunInfo *run : runs)
        addRelatedRun(*run);
}

void HistogramsInfo::addRelatedRun(int number, QDate date)
{
    relatedRuns.append(qMakePair(number, date));
}

void HistogramsInfo::addRelatedRun(const RunInfo &run)
{
    addRelatedRun(run.number(), run.date());
}

int HistogramsInfo::nextNumber()
{
    const QString directory = histogramsDirectory();
    if (directory.isEmpty())
        return 0;
    // Files as well as folders, hidden and system entries included, are listed, so every name
    // already in use counts.
    const QStringList names
        = QDir(directory).entryList(QStringList { folderPrefix + QLatin1Char('*') },
                                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (names.isEmpty())
        return 0;
    std::set<int> used;
    for (const QString &name : names) {
        bool ok = false;
        // A name such as Histograms_7 gives 7; a name with no digits after the prefix, or with
        // other text there, fails the conversion and counts as 0.
        const int number = name.mid(folderPrefix.size()).toInt(&ok, 10);
        used.insert(ok ? number : 0);
    }
    // std::set is ordered, so rbegin is the largest value: for the names Histograms_2 and
    // Histograms_5 this gives 5, and the function returns 6.
    const int largest = *used.rbegin();
    if (largest < INT_MAX)
        return largest + 1;
    // Nothing lies above: take the lowest free number instead of one in use.
    int candidate = 0;
    // Scans upward from 0: if 0, 1 and INT_MAX are in use, it returns 2.
    while (used.count(candidate))
        ++candidate;
    return candidate;
}

QString HistogramsInfo::dir() const
{
    const QString directory = histogramsDirectory();
    if (directory.isEmpty())
        return QString();
    // Concatenated directly, so the folder lies inside the directory only when
    // histogramsDirectory() ends with a separator.
    return directory + folderPrefix + QString::number(m_number) + QDir::separator();
}

QString HistogramsInfo::informationPath() const
{
    const QString folder = dir();
    if (folder.isEmpty())
        return QString();
    // One arg() call: a "%1" in the workspace path must stay as it is.
    return paramsKeys::histogramsInformationFile.arg(folder, QString::number(m_number));
}

QString HistogramsInfo::parametersPath() const
{
    const QString folder = dir();
    if (folder.isEmpty())
        return QString();
    // As in informationPath, the template's two lowest placeholders receive the folder and the
    // number in a single arg() call.
    return paramsKeys::histogramsParamsFile.arg(folder, QString::number(m_number));
}

bool HistogramsInfo::makeDir() const
{
    const QString folder = dir();
    // mkpath may succeed when the path already exists; isDir confirms that a folder, and not
    // another kind of entry, is at the path.
    return !folder.isEmpty() && QDir().mkpath(folder) && QFileInfo(folder).isDir();
}

bool HistogramsInfo::writeInformation(QString *errorText) const
{
    const QString path = informationPath();
    // The folder is made before anything is written; on failure the error names the information
    // path, not the folder.
    if (!makeDir()) {
        setError(errorText, path);
        return false;
    }
    QJsonArray numbers;
    QJsonArray dates;
    for (const QPair<int, QDate> &run : relatedRuns) {
        // Run numbers are stored as decimal text, which readInformation turns back into ints with
        // decimalInt.
        numbers.append(QString::number(run.first));
        dates.append(run.second.toString(dateFormat));
    }
    QJsonObject object;
    object.insert(titleKey, m_title);
    object.insert(descriptionKey, m_description);
    object.insert(idKey, QString::number(m_number));
    object.insert(relatedRunNoKey, numbers);
    object.insert(relatedDateKey, dates);
    if (!jsonFile::write(path, object)) {
        setError(errorText, path);
        return false;
    }
    return true;
}

bool HistogramsInfo::readInformation(QString *errorText)
{
    const QString path = informationPath();
    QJsonObject object;
    // Tolerant read: a file the user broke still yields whatever keys remain, and missing keys
    // become empty texts and no runs.
    if (path.isEmpty() || !jsonFile::readTolerant(path, &object)) {
        setError(errorText, path);
        return false;
    }
    m_title = object.value(titleKey).toString();
    m_description = object.value(descriptionKey).toString();
    // "Id" is not read back: the number names the folder the file came from.
    relatedRuns.clear();
    // A missing value, or one that is not an array, reads as an empty array, so no runs are added
    // from it.
    const QJsonArray numbers = object.value(relatedRunNoKey).toArray();
    const QJsonArray dates = object.value(relatedDateKey).toArray();
    // The numbers array drives the loop. A shorter dates array leaves the remaining dates invalid,
    // extra dates are ignored, and a number that is not decimal text becomes 0.
    for (int i = 0; i < numbers.size(); ++i) {
        const QDate date = i < dates.size() ? QDate::fromString(dates.at(i).toString(), dateFormat) : QDate();
        addRelatedRun(jsonFile::decimalInt(numbers.at(i)), date);
    }
    return true;
}
