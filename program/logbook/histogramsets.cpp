/*
 * Holds the set chosen in the set table as a HistogramsInfo it owns and replaces on each choice,
 * and runs the analyser's saving and loading of histograms on the QtConcurrent pool while the
 * caller waits. A set's parameter rows come from its parameter JSON file, with older key names
 * moved to new ones, each array spread over numbered rows. Deleting a set removes its folder, then
 * edits each related run's information file, then the runs passed in. recordSaved and removeChosen
 * report a failure through Warn and go on with the next run.
 */
#include "histogramsets.h"

#include "analyzer.h"
#include "histogramsinfo.h"
#include "jsonfile.h"
#include "paramskeys.h"
#include "runinfo.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// The keys the set's parameter table shows, in order.
const QStringList &shownSetParameterKeys()
{
    // The table rows follow this order, whatever order the file stores its keys in.
    static const QStringList keys = { paramsKeys::minCharge,      paramsKeys::maxCharge,
                                      paramsKeys::chargeWidth,    paramsKeys::minVoltage,
                                      paramsKeys::maxVoltage,     paramsKeys::voltageWidth,
                                      paramsKeys::minTime,        paramsKeys::maxTime,
                                      paramsKeys::timeWidth,      paramsKeys::referenceChannel,
                                      paramsKeys::peakThreshold,  paramsKeys::peakEdgeFall,
                                      paramsKeys::peakArea,       paramsKeys::delayForCfd,
                                      paramsKeys::rateForCfd,     QStringLiteral("Calibration Enabled"),
                                      paramsKeys::calibrationFile };
    return keys;
}

// Older set files name four of the keys differently.
const QList<QPair<QString, QString>> &renamedSetParameterKeys()
{
    // Renaming comes before lookup. When a file holds both names, the old key's value replaces the
    // new one's, since insert overwrites.
    static const QList<QPair<QString, QString>> keys
        = { { paramsKeys::referenceChannelOld, paramsKeys::referenceChannel },
            { paramsKeys::eventThreshold, paramsKeys::peakThreshold },
            { paramsKeys::eventEdgeFall, paramsKeys::peakEdgeFall },
            { QStringLiteral("Enable Calibration"), QStringLiteral("Calibration Enabled") } };
    return keys;
}

// A null, object or nested array value gives an empty cell; a double is printed with
// QString::number's default six significant digits.
QString cellText(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (value.isDouble())
        return QString::number(value.toDouble());
    if (value.isString())
        return value.toString();
    return QString();
}

} // namespace

HistogramSets::HistogramSets(Analyzer *analyzer) : analyzer(analyzer) { }

HistogramSets::~HistogramSets()
{
    delete histogramsInfo;
}

// An empty list gives none, and a single run gives all its sets, since all_of over an empty range
// is true. The sets keep the order in which the first run lists them.
QList<int> HistogramSets::commonSets(const QList<RunInfo *> &runs)
{
    QList<int> common;
    if (runs.isEmpty())
        return common;
    const RunInfo *first = runs.first();
    for (int i = 0; i < first->relatedHistogramCount(); ++i) {
        const int number = first->relatedHistogramAt(i);
        const bool everyRun = std::all_of(runs.cbegin() + 1, runs.cend(), [number](const RunInfo *run) {
            return run->hasRelatedHistogram(number);
        });
        if (everyRun)
            common << number;
    }
    return common;
}

void HistogramSets::choose(int number)
{
    // The old set is freed before the new one replaces it; whether readInformation succeeds is not
    // checked.
    delete histogramsInfo;
    histogramsInfo = new HistogramsInfo(number);
    histogramsInfo->readInformation();
}

void HistogramSets::chooseNone()
{
    delete histogramsInfo;
    histogramsInfo = nullptr;
}

QList<QPair<int, QDate>> HistogramSets::relatedRuns() const
{
    QList<QPair<int, QDate>> runs;
    if (!histogramsInfo)
        return runs;
    for (int i = 0; i < histogramsInfo->relatedRunCount(); ++i) {
        int number = 0;
        QDate date;
        histogramsInfo->relatedRunAt(i, &number, &date);
        runs.append({ number, date });
    }
    // stable_sort keeps runs with the same number in the order the set lists them.
    std::stable_sort(runs.begin(), runs.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return runs;
}

void HistogramSets::parameterRows(QStringList *headers, QStringList *cells) const
{
    if (!histogramsInfo)
        return;
    QJsonObject object;
    jsonFile::readTolerant(histogramsInfo->parametersPath(), &object);
    for (const auto &[oldKey, newKey] : renamedSetParameterKeys()) {
        if (object.contains(oldKey))
            object.insert(newKey, object.take(oldKey));
    }
    for (const QString &key : shownSetParameterKeys()) {
        if (!object.contains(key))
            continue;
        const QJsonValue value = object.value(key);
        if (value.isArray()) {
            const QJsonArray array = value.toArray();
            // An array [a, b] under key becomes the rows "key:0" and "key:1".
            for (int i = 0; i < array.size(); ++i) {
                *headers << key + QLatin1Char(':') + QString::number(i);
                *cells << cellText(array[i]);
            }
        } else {
            *headers << key;
            *cells << cellText(value);
        }
    }
}

bool HistogramSets::setTexts(const QString &title, const QString &description, QString *error)
{
    // With no set chosen nothing is written, and the result is true.
    if (!histogramsInfo)
        return true;
    histogramsInfo->setTitle(title);
    histogramsInfo->setDescription(description);
    return histogramsInfo->writeInformation(error);
}

void HistogramSets::save(const QList<RunInfo *> &runs)
{
    Analyzer *a = analyzer;
    // The run list is copied into the task, and waitForFinished blocks the calling thread until
    // the save ends; its return value is dropped.
    QtConcurrent::run([a, runs] { return a->saveHistograms(runs); }).waitForFinished();
}

void HistogramSets::recordSaved(const QList<RunInfo *> &runs, int hist_id, const Warn &warn)
{
    for (RunInfo *run : runs) {
        // The number is added to the run in memory before its file is written, and it stays there
        // even when the write fails.
        run->addRelatedHistogram(hist_id);
        QString error;
        if (!run->saveInformation(&error))
            warn(error);
    }
}

void HistogramSets::load(double samplingInterval)
{
    if (!histogramsInfo)
        return;
    // The sampling interval is set before the load starts.
    analyzer->setSamplingInterval(samplingInterval);
    // The folder and number are copied out so the task never touches histogramsInfo.
    const QString dir = histogramsInfo->dir();
    const int id = histogramsInfo->number();
    Analyzer *a = analyzer;
    QtConcurrent::run([a, dir, id] { return a->loadHistograms(dir, id); }).waitForFinished();
}

void HistogramSets::removeChosen(const QList<RunInfo *> &runs, const Warn &warn)
{
    if (!histogramsInfo)
        return;
    const int number = histogramsInfo->number();
    // The folder goes first; each related run is then read afresh from its information file,
    // edited and written back, and a run that cannot be read is skipped with a warning.
    QDir(histogramsInfo->dir()).removeRecursively();
    for (int i = 0; i < histogramsInfo->relatedRunCount(); ++i) {
        int runNumber = 0;
        QDate date;
        histogramsInfo->relatedRunAt(i, &runNumber, &date);
        RunInfo run(runNumber, date);
        QString error;
        if (!run.loadInformation(&error)) {
            warn(error);
            continue;
        }
        run.removeRelatedHistogram(number);
        if (!run.saveInformation(&error))
            warn(error);
    }
    // The runs held in memory drop the number too, so they match the files without a reload.
    for (RunInfo *run : runs)
        run->removeRelatedHistogram(number);
}
