// Saving and loading histogram sets: the set folder with its information
// file, its parameter file and 48 histogram files.

#include "analyzer.h"

#include "guithread.h"
#include "histogram1d.h"
#include "histogram2d.h"
#include "histogramsinfo.h"
#include "jsonfile.h"
#include "paramskeys.h"
#include "runinfo.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QMutexLocker>

#include <cmath>
#include <new>
#include <vector>

namespace {

// Three 1-D axes and three 2-D kinds per channel give six files per channel. Both progress reports
// divide by this count: with 8 channels there are 48 files, and after 12 written the bar shows 12
// * 100 / 48 = 25.
constexpr int histogramFileCount = 6 * channelCount;
// The analysis-parameter dialog refuses ranges of more than 4096 widths; one
// more allows for the rounding of the quotient.
constexpr double maxBinsPerAxis = 4097;

// The pool task hands the text over and goes on.
void warnLater(const QString &text)
{
    // The lambda holds its own copy of the text, so the message outlives the calling frame and the
    // pool task never waits for the box.
    vossig::showLaterOnGuiThread([text] {
        QMessageBox::warning(vossig::boxParent(), QStringLiteral("warning"), text, QMessageBox::Ok);
    });
}

// Out-of-range counts are stored as 32-bit decimal text, rounded half away
// from zero.
QString countText(double count)
{
    // Adding or subtracting 0.5 before the truncating cast rounds halves outward: 2.5 becomes 3.0
    // and gives 3, and -2.5 becomes -3.0 and gives -3. The clamp comes first because a double
    // beyond the qint32 range has no defined conversion.
    double r = count >= 0 ? count + 0.5 : count - 0.5;
    if (r >= 2147483647.0)
        r = 2147483647.0;
    else if (r <= -2147483648.0)
        r = -2147483648.0;
    return QString::number(qint32(r));
}

// Any axis other than Time or Voltage gets the charge name. Callers fill the name's placeholder
// with the channel through arg(ch).
const QString &fileName1D(int axis)
{
    switch (axis) {
    case AxisType::Time:
        return histogramFileNames::time1D;
    case AxisType::Voltage:
        return histogramFileNames::voltage1D;
    default:
        return histogramFileNames::charge1D;
    }
}

const QString &fileAxisName(int axis)
{
    switch (axis) {
    case AxisType::Time:
        return histogramFileNames::timeAxis;
    case AxisType::Voltage:
        return histogramFileNames::voltageAxis;
    default:
        return histogramFileNames::chargeAxis;
    }
}

const QString &fileName2D(int kind)
{
    switch (kind) {
    case Hist2DType::QV:
        return histogramFileNames::qv2D;
    case Hist2DType::VT:
        return histogramFileNames::vt2D;
    default:
        return histogramFileNames::tq2D;
    }
}

// X and Y axis of each 2-D kind, as AxisType.
int xAxisOf(int kind)
{
    // The pairs match the 2-D labels of the graph windows: QV plots voltage against charge, VT
    // time against voltage, and TQ charge against time.
    return kind == Hist2DType::QV ? AxisType::Charge
        : kind == Hist2DType::VT  ? AxisType::Voltage
                                  : AxisType::Time;
}

int yAxisOf(int kind)
{
    return kind == Hist2DType::QV ? AxisType::Voltage
        : kind == Hist2DType::VT  ? AxisType::Time
                                  : AxisType::Charge;
}

// A missing entry or one that is not a number reads as 0. A short or damaged array therefore
// zero-fills the rest of a histogram instead of failing the load.
double numberAt(const QJsonArray &array, qsizetype i)
{
    if (i >= array.size())
        return 0.0;
    const QJsonValue v = array.at(i);
    return v.isDouble() ? v.toDouble() : 0.0;
}

// "Out of Min." / "Out of Max.": decimal text; anything else reads as 0.
double countFromText(const QJsonValue &value)
{
    // Only a decimal string that fits in an int counts. A number stored as a JSON number, a
    // non-string value, or text beyond 32 bits all read as 0.
    bool ok = false;
    const int n = value.toString().toInt(&ok, 10);
    return ok ? double(n) : 0.0;
}

bool axisUsable(double min, double max, double width)
{
    // The comparisons are written negated so that NaN, for which every comparison is false, is
    // refused as well. For example, min 0, max 100 and width 0.025 give 4000 bins and pass, while
    // width 0.02 gives 5000 and fails.
    if (!std::isfinite(min) || !std::isfinite(max) || !std::isfinite(width) || !(width > 0) || !(min < max))
        return false;
    // As many bins as the analysis-parameter dialog accepts, and no more:
    // the counts size allocations.
    return (max - min) / width <= maxBinsPerAxis;
}

// Both parts in one pass: a folder whose name holds "%1" or "%2" must not
// take the set number in place of its own text.
QString paramsFilePath(const QString &dir, int id)
{
    return paramsKeys::histogramsParamsFile.arg(dir, QString::number(id));
}

} // namespace

// Time bounds are kept in sampling intervals and are checked in seconds. With timeMin 0, timeMax
// 1000, timeWidth 1 and dt 1e-9, the range is 1e-6 s over 1e-9 s widths, which is 1000 bins.
bool Analyzer::binningUsable(const PeakBinParams &p, double dt)
{
    if (!(dt > 0) || !std::isfinite(dt))
        return false;
    return axisUsable(p.chargeMin, p.chargeMax, p.chargeWidth)
        && axisUsable(p.voltageMin, p.voltageMax, p.voltageWidth)
        && axisUsable(p.timeMin * dt, p.timeMax * dt, p.timeWidth * dt) && p.timeWidth > 0;
}

bool Analyzer::writeJsonFile(const QJsonObject &object, const QString &path)
{
    bool opened = false;
    // The opened flag tells a file that could not be opened apart from one that failed part-way,
    // and it picks the message. The message goes through warnLater, so this can run off the GUI
    // thread.
    if (jsonFile::write(path, object, &opened))
        return true;
    warnLater((opened ? QStringLiteral("interrupted. could not write %1.")
                      : QStringLiteral("interrupted. could not open %1."))
                  .arg(path));
    return false;
}

bool Analyzer::readJsonFile(QJsonObject &object, const QString &path)
{
    bool opened = false;
    if (jsonFile::read(path, &object, &opened))
        return true;
    warnLater((opened ? QStringLiteral("interrupted. could not read %1.")
                      : QStringLiteral("interrupted. could not open %1."))
                  .arg(path));
    return false;
}

bool Analyzer::saveHistogramsTask(const RunInfo &run)
{
    // The list gets a pointer to this local copy, which lives for the whole save.
    RunInfo copy(run);
    return saveHistograms(QList<RunInfo *> { &copy });
}

bool Analyzer::writeHistogram1D(int axis, int ch, const QString &path)
{
    std::vector<double> values;
    double under = 0.0;
    double over = 0.0;
    {
        // Only the copy into plain doubles happens under the lock. JSON building and file output
        // follow outside it, so concurrent fills wait only for the copy.
        QMutexLocker lock(&histogramMutex);
        if (histograms1D.size() != 3)
            return false;
        const Histogram1D *h = histograms1D[axis][ch];
        // A negative count gives an empty array instead of a huge allocation.
        values.resize(size_t(std::max(h->count(), 0)));
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = h->value(int(i));
        under = h->underflow;
        over = h->overflow;
    }
    QJsonArray array;
    for (double v : values)
        array.append(v);
    QJsonObject object;
    object.insert(histogramFileNames::axisKey, fileAxisName(axis));
    object.insert(histogramFileNames::channelKey, QString::number(ch));
    // A set loaded from the older format has no out-of-range counts (NaN):
    // leave them out rather than invent a number.
    if (!std::isnan(over))
        object.insert(histogramFileNames::overflowKey, countText(over));
    if (!std::isnan(under))
        object.insert(histogramFileNames::underflowKey, countText(under));
    object.insert(histogramFileNames::valuesKey, array);
    return writeJsonFile(object, path);
}

bool Analyzer::writeHistogram2D(int kind, int ch, const QString &path)
{
    std::vector<double> values;
    int xCount = 0;
    int yCount = 0;
    {
        QMutexLocker lock(&histogramMutex);
        if (histograms2D.size() != 3)
            return false;
        const Histogram2D *h = histograms2D[kind][ch];
        xCount = std::max(h->xCount(), 0);
        yCount = std::max(h->yCount(), 0);
        // Stored row by row: y index j, then x index i. The file keeps the same layout, one inner
        // array per y.
        values.resize(size_t(xCount) * size_t(yCount));
        for (int j = 0; j < yCount; ++j) {
            for (int i = 0; i < xCount; ++i)
                values[size_t(j) * size_t(xCount) + size_t(i)] = h->value(i, j);
        }
    }
    QJsonArray rows;
    for (int j = 0; j < yCount; ++j) {
        QJsonArray row;
        for (int i = 0; i < xCount; ++i)
            row.append(values[size_t(j) * size_t(xCount) + size_t(i)]);
        rows.append(row);
    }
    QJsonObject object;
    object.insert(histogramFileNames::channelKey, QString::number(ch));
    object.insert(histogramFileNames::valuesKey, rows);
    object.insert(histogramFileNames::xAxisKey, fileAxisName(xAxisOf(kind)));
    object.insert(histogramFileNames::yAxisKey, fileAxisName(yAxisOf(kind)));
    return writeJsonFile(object, path);
}

bool Analyzer::saveHistograms(const QList<RunInfo *> &runs)
{
    // Cleared at the start, so a cancel left over from an earlier save does not stop this one.
    cancelRequested = false;
    HistogramsInfo info(runs);
    const int id = info.number();
    const QString dir = info.dir();

    // Every failure after this point removes the whole folder, so a set is never left half-written
    // on disk. The finish signal still carries the set's number.
    auto fail = [&] {
        // An empty path would name the working directory.
        if (!dir.isEmpty())
            QDir(dir).removeRecursively();
        emit savingHistogramsFinished(false, id);
        return false;
    };

    // The information file also creates the folder; a set without it is
    // not a set.
    QString errorText;
    if (!info.writeInformation(&errorText)) {
        warnLater(errorText);
        return fail();
    }
    emit savingHistogramsProgressUpdated(0);

    QJsonObject paramsObject;
    // Binning and calibration share one parameter file. loadHistograms reads the binning back from
    // it before any histogram file.
    params.toJson(paramsObject);
    calibrationParams.toJson(paramsObject);
    if (!writeJsonFile(paramsObject, paramsFilePath(dir, id)))
        return fail();

    int written = 0;
    for (int axis : { int(AxisType::Time), int(AxisType::Voltage), int(AxisType::Charge) }) {
        for (int ch = 0; ch < channelCount; ++ch) {
            // Checked before each histogram file, so a cancel takes effect within one file and
            // then deletes what was written.
            if (cancelRequested)
                return fail();
            if (!writeHistogram1D(axis, ch, dir + fileName1D(axis).arg(ch)))
                return fail();
            ++written;
            emit savingHistogramsProgressUpdated(written * 100 / histogramFileCount);
        }
    }
    for (int kind : { int(Hist2DType::QV), int(Hist2DType::VT), int(Hist2DType::TQ) }) {
        for (int ch = 0; ch < channelCount; ++ch) {
            if (cancelRequested)
                return fail();
            if (!writeHistogram2D(kind, ch, dir + fileName2D(kind).arg(ch)))
                return fail();
            ++written;
            emit savingHistogramsProgressUpdated(written * 100 / histogramFileCount);
        }
    }
    emit savingHistogramsFinished(true, id);
    return true;
}

bool Analyzer::readHistogram1D(int axis, int ch, const QString &path)
{
    QJsonObject object;
    if (!readJsonFile(object, path))
        return false;
    const QJsonArray values = object.value(histogramFileNames::valuesKey).toArray();
    // A file without these keys is from the older format. NaN marks that, and writeHistogram1D
    // then leaves the keys out again.
    const bool hasUnder = object.contains(histogramFileNames::underflowKey);
    const bool hasOver = object.contains(histogramFileNames::overflowKey);
    const double under
        = hasUnder ? countFromText(object.value(histogramFileNames::underflowKey)) : std::nan("");
    const double over = hasOver ? countFromText(object.value(histogramFileNames::overflowKey)) : std::nan("");

    // The file is parsed before the lock is taken; only the copy into the histogram is held.
    QMutexLocker lock(&histogramMutex);
    if (histograms1D.size() != 3)
        return false;
    Histogram1D *h = histograms1D[axis][ch];
    // The loop runs over the histogram's own bins, not the file's. Extra values are ignored and
    // missing ones become 0.
    for (int i = 0; i < h->count(); ++i)
        h->set(i, numberAt(values, i));
    h->underflow = under;
    h->overflow = over;
    return true;
}

bool Analyzer::readHistogram2D(int kind, int ch, const QString &path)
{
    QJsonObject object;
    if (!readJsonFile(object, path))
        return false;
    const QJsonArray rows = object.value(histogramFileNames::valuesKey).toArray();

    QMutexLocker lock(&histogramMutex);
    if (histograms2D.size() != 3)
        return false;
    Histogram2D *h = histograms2D[kind][ch];
    for (int j = 0; j < h->yCount(); ++j) {
        // Missing rows read as all zeros.
        const QJsonArray row = j < rows.size() ? rows.at(j).toArray() : QJsonArray();
        for (int i = 0; i < h->xCount(); ++i)
            h->set(i, j, numberAt(row, i));
    }
    return true;
}

bool Analyzer::loadHistograms(QString dir, int id)
{
    emit loadingHistogramsProgressUpdated(0);
    auto fail = [this] {
        emit loadingHistogramsFinished(false);
        return false;
    };

    QJsonObject paramsObject;
    const QString paramsPath = paramsFilePath(dir, id);
    if (!readJsonFile(paramsObject, paramsPath))
        return fail();
    // The set's binning is checked before anything of the analyser changes:
    // a damaged file must neither divide by a zero width nor size the
    // histograms beyond reason.
    PeakBinParams loaded = params;
    if (!loaded.fromJson(paramsObject, true) || !binningUsable(loaded, samplingInterval)) {
        warnLater(QStringLiteral("interrupted. could not read %1.").arg(paramsPath));
        return fail();
    }
    // Everything is read into a second analyser's histograms first and
    // handed over only when all files were read: a damaged file leaves the
    // live histograms and the binning as they were.
    Analyzer staged;
    staged.setSamplingInterval(samplingInterval);
    staged.setAnalysisParams(loaded);
    // prepare sizes the staged sets from the loaded binning. It fails when memory could not be
    // had, and the live sets are untouched.
    if (!staged.prepare(true, false))
        return fail();

    int read = 0;
    for (int axis : { int(AxisType::Time), int(AxisType::Voltage), int(AxisType::Charge) }) {
        for (int ch = 0; ch < channelCount; ++ch) {
            if (!staged.readHistogram1D(axis, ch, dir + fileName1D(axis).arg(ch)))
                return fail();
            ++read;
            emit loadingHistogramsProgressUpdated(read * 100 / histogramFileCount);
        }
    }
    for (int kind : { int(Hist2DType::QV), int(Hist2DType::VT), int(Hist2DType::TQ) }) {
        for (int ch = 0; ch < channelCount; ++ch) {
            if (!staged.readHistogram2D(kind, ch, dir + fileName2D(kind).arg(ch)))
                return fail();
            ++read;
            emit loadingHistogramsProgressUpdated(read * 100 / histogramFileCount);
        }
    }
    // The binning changes first, then the histograms and their time bins are swapped in under one
    // hold of the lock. Readers see them change together, and the old sets end up in staged. The
    // event count restarts at zero, since a set file holds none.
    setAnalysisParams(loaded);
    {
        QMutexLocker lock(&histogramMutex);
        histograms1D.swap(staged.histograms1D);
        histograms2D.swap(staged.histograms2D);
        std::swap(m_timeBins, staged.m_timeBins);
        eventCount = 0;
    }
    emit loadingHistogramsFinished(true);
    return true;
}
