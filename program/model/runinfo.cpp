/*
 * Maps a run record onto its folder "<yyyyMMdd>_<number>" under the measurement directory, builds
 * the paths of its files, and reads and writes its information file. Every path method goes
 * through runDir, so a missing parameter container or an invalid date makes all of them empty, and
 * the folder operations then skip the disk. rawFileIndices accepts only raw-file names in the
 * exact form rawFilePath produces. The information file comes in a full form with times, counters
 * and related sets, or a short form with just title, description and number.
 */
#include "runinfo.h"

#include "jsonfile.h"
#include "params.h"
#include "sharedobjects.h"
#include "storageparams.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

namespace {

// The begin and end times use different text formats. Each read parses with the same format its
// write used, so the paired constants must change together.
const QString dateFormat = QStringLiteral("yyyyMMdd");
const QString beginFormat = QStringLiteral("yyyy/MM/dd hh:mm:ss");
const QString endFormat = QStringLiteral("yyyyMMdd hh:mm:ss");
const QString rawSuffix = QStringLiteral(".raw");

const QString titleKey = QStringLiteral("Title");
const QString descriptionKey = QStringLiteral("Description");
const QString numberKey = QStringLiteral("Number");
const QString relatedHistogramsKey = QStringLiteral("Related Histograms");
const QString beginKey = QStringLiteral("Begin");
const QString endKey = QStringLiteral("End");
const QString eventRateKey = QStringLiteral("Event Rate");
const QString eventCountKey = QStringLiteral("Event Count");

QString couldNotOpen(const QString &path)
{
    return QStringLiteral("could not open %1").arg(path);
}

void setError(QString *errorText, const QString &path)
{
    if (errorText)
        *errorText = couldNotOpen(path);
}

// Digits as the writer puts an index: no sign, no blank, no leading zero.
bool isWrittenIndex(const QString &digits)
{
    // Accepts "0" and "12" but rejects "", "007", "+1" and " 3". A rejected name could otherwise
    // map to the same index as a written one.
    if (digits.isEmpty() || (digits.size() > 1 && digits.front() == QLatin1Char('0')))
        return false;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// A whole JSON number within the int range, else 0.
int wholeInt(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // A fractional value such as 3.5, a value outside int such as 1e10, or any non-number all give
    // 0.
    if (!std::isfinite(d) || d != std::floor(d) || d < double(INT_MIN) || d > double(INT_MAX))
        return 0;
    return int(d);
}

} // namespace

RunInfo::RunInfo() = default;

// Begin and end start out equal to now, so a new record shows a zero duration until start or
// finish runs.
RunInfo::RunInfo(int number, QDate date) : m_number(number), m_date(date)
{
    m_begin = QDateTime::currentDateTime();
    m_end = m_begin;
}

bool RunInfo::hasTitleAndDescription(const QString &title, const QString &description) const
{
    return title == m_title && description == m_description;
}

void RunInfo::start()
{
    m_begin = QDateTime::currentDateTime();
    m_end = m_begin;
    m_eventRate = 0;
    m_eventCount = 0;
    m_progress = 0;
    currentRate = 0;
}

void RunInfo::finish()
{
    m_end = QDateTime::currentDateTime();
}

bool RunInfo::hasRelatedHistogram(int setNumber) const
{
    return relatedHistograms.count(setNumber) != 0;
}

int RunInfo::relatedHistogramCount() const
{
    return int(relatedHistograms.size());
}

int RunInfo::relatedHistogramAt(int i) const
{
    // Walks the ordered set from its start, so the cost grows with i. The result follows ascending
    // set numbers.
    return *std::next(relatedHistograms.begin(), i);
}

void RunInfo::addRelatedHistogram(int setNumber)
{
    relatedHistograms.insert(setNumber);
}

void RunInfo::removeRelatedHistogram(int setNumber)
{
    relatedHistograms.erase(setNumber);
}

bool RunInfo::operator<(const RunInfo &other) const
{
    if (m_date != other.m_date)
        return m_date < other.m_date;
    return m_number < other.m_number;
}

QString RunInfo::baseName() const
{
    // For run number 7 this gives "<yyyyMMdd>_7", with no zero padding of the number.
    return QStringLiteral("%1_%2").arg(m_date.toString(dateFormat)).arg(m_number);
}

QString RunInfo::runDir() const
{
    // The measurement directory is fetched on every call, so a changed base directory takes effect
    // immediately.
    if (!SharedObjects::params || !m_date.isValid())
        return QString();
    return SharedObjects::params->storageParams->measurementDirectory() + baseName() + QDir::separator();
}

QString RunInfo::pathInRunDir(const QString &name) const
{
    const QString dir = runDir();
    // Returns empty rather than the bare name, so a missing folder never turns into a path
    // relative to the working directory.
    return dir.isEmpty() ? QString() : dir + name;
}

void RunInfo::makeRunDir() const
{
    const QString dir = runDir();
    if (!dir.isEmpty())
        QDir().mkpath(dir);
}

bool RunInfo::runDirExists() const
{
    const QString dir = runDir();
    return !dir.isEmpty() && QFileInfo(dir).isDir();
}

void RunInfo::removeRunDir() const
{
    const QString dir = runDir();
    // The guard matters: a QDir built from an empty path refers to the current directory, which
    // removeRecursively would then delete.
    if (!dir.isEmpty())
        QDir(dir).removeRecursively();
}

QString RunInfo::rawFilePath(int index) const
{
    // Index 2 of run 7 becomes "<yyyyMMdd>_7_2.raw" in the run folder, the only form
    // rawFileIndices accepts back.
    return pathInRunDir(QStringLiteral("%1_%2%3").arg(baseName()).arg(index).arg(rawSuffix));
}

QString RunInfo::informationPath() const
{
    return pathInRunDir(baseName() + QStringLiteral("_information.json"));
}

QString RunInfo::parameterPath() const
{
    return pathInRunDir(baseName() + QStringLiteral("_parameter.json"));
}

QString RunInfo::analysisParameterPath() const
{
    return pathInRunDir(baseName() + QStringLiteral("_analysis_parameter.json"));
}

QList<int> RunInfo::rawFileIndices() const
{
    const QString dir = runDir();
    if (dir.isEmpty())
        return {};
    // Only the names this run's writer makes count: a stray file must not
    // stand in for one of them, nor bring a file in twice. Since the index is
    // taken in its one written form (no sign, no leading zero), every
    // accepted name is the rawFilePath of its index.
    const QString prefix = baseName() + QLatin1Char('_');
    // The name filter is not case-sensitive by default, so ".RAW" names can come through here; the
    // endsWith check below drops them.
    QStringList names = QDir(dir).entryList(QStringList { QLatin1Char('*') + rawSuffix }, QDir::Files);
    // The explicit case-insensitive sort fixes the order regardless of how the file system lists
    // entries. Indices therefore come out in text order, with 10 before 2.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    QList<int> indices;
    for (const QString &name : std::as_const(names)) {
        if (!name.startsWith(prefix) || !name.endsWith(rawSuffix))
            continue;
        // For "<base>_12.raw" this takes the text between the prefix and the suffix, giving "12".
        const QString digits = name.mid(prefix.size(), name.size() - prefix.size() - rawSuffix.size());
        if (!isWrittenIndex(digits))
            continue;
        bool ok = false;
        // Digit strings too long for int, such as eleven nines, fail toInt and are skipped.
        const int index = digits.toInt(&ok, 10);
        if (ok)
            indices.append(index);
    }
    return indices;
}

RunFiles RunInfo::files() const
{
    RunFiles files { m_date, m_number, {} };
    for (int index : rawFileIndices())
        files.rawFiles.append(rawFilePath(index));
    return files;
}

// The number is written as a JSON number, but set numbers and the event count are written as
// decimal strings. A string keeps a qint64 count exact, whereas a JSON double loses precision
// above 2^53.
bool RunInfo::writeInformation(const QString &path, bool full, QString *errorText) const
{
    QJsonObject object;
    object.insert(titleKey, m_title);
    object.insert(descriptionKey, m_description);
    object.insert(numberKey, m_number);
    if (full) {
        QJsonArray related;
        for (int setNumber : relatedHistograms)
            related.append(QString::number(setNumber));
        object.insert(relatedHistogramsKey, related);
        object.insert(beginKey, m_begin.toString(beginFormat));
        object.insert(endKey, m_end.toString(endFormat));
        object.insert(eventRateKey, m_eventRate);
        object.insert(eventCountKey, QString::number(m_eventCount));
    }
    if (!jsonFile::write(path, object)) {
        setError(errorText, path);
        return false;
    }
    return true;
}

bool RunInfo::readInformation(const QString &path, bool full, QString *errorText)
{
    QJsonObject object;
    // Fields are assigned only after a successful read, so a failure leaves the record untouched.
    if (!jsonFile::readTolerant(path, &object)) {
        setError(errorText, path);
        return false;
    }

    m_title = object.value(titleKey).toString();
    m_description = object.value(descriptionKey).toString();
    // A short read takes the number from the file; a full read keeps the number and date that came
    // from the folder.
    if (!full) {
        m_number = wholeInt(object.value(numberKey));
        return true;
    }
    // The set is cleared first, so it holds only the file's set numbers; duplicates in the file
    // collapse into one.
    relatedHistograms.clear();
    const QJsonArray related = object.value(relatedHistogramsKey).toArray();
    for (const QJsonValue &value : related)
        relatedHistograms.insert(jsonFile::decimalInt(value));
    // Text that does not match the format yields an invalid QDateTime, not the current time.
    m_begin = QDateTime::fromString(object.value(beginKey).toString(), beginFormat);
    m_end = QDateTime::fromString(object.value(endKey).toString(), endFormat);
    m_eventRate = object.value(eventRateKey).toDouble(0.0);
    bool ok = false;
    // A missing key, a non-string value or non-digit text all leave the count at 0.
    m_eventCount = object.value(eventCountKey).toString().toLongLong(&ok, 10);
    if (!ok)
        m_eventCount = 0;
    return true;
}

bool RunInfo::saveInformation(QString *errorText) const
{
    // The folder is created before the path check; with no folder, the error text names an empty
    // path.
    makeRunDir();
    const QString path = informationPath();
    if (path.isEmpty()) {
        setError(errorText, path);
        return false;
    }
    return writeInformation(path, true, errorText);
}

bool RunInfo::loadInformation(QString *errorText)
{
    const QString path = informationPath();
    if (path.isEmpty()) {
        setError(errorText, path);
        return false;
    }
    return readInformation(path, true, errorText);
}
