/*
 * Turns digitizer event records into per-channel pulse results through a configured
 * `PulseExtractor` and collects them into histograms. `setUp` applies the sampling interval and
 * analysis parameters to the extractor, builds the 1-D charge/voltage/time and the 2-D QV, VT and
 * TQ histograms plus the waveform graphs, and then loads the calibration. `analyzeEvent` and
 * `analyzeEvents` extract results and fill under `histogramMutex`, and they keep the last record
 * under `rawMutex` for `updateWaveformGraphs`. The count queries read the histograms under the
 * same lock. `claim` and `release` let one user at a time own the analysis, and the filter setters
 * feed `passesFilter`.
 */
#include "analyzer.h"

#include "histogram1d.h"
#include "histogram2d.h"
#include "paramskeys.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Nearest whole number, halves away from zero, saturated to 64 bits: a
// loaded set may hold any double in its bins.
qint64 roundCount(double sum)
{
    if (std::isnan(sum))
        return 0;
    // Halves round away from zero: 2.5 gives 3 and −2.5 gives −3. A NaN sum counts as 0.
    const double r = sum >= 0 ? sum + 0.5 : sum - 0.5;
    if (r >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (r <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(r);
}

// Saturating sum of two counts.
qint64 addCounts(qint64 a, qint64 b)
{
    qint64 s;
    if (__builtin_add_overflow(a, b, &s))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return s;
}

// One quantity of one channel into its 1-D histogram; the bin found, or -1.
inline int fill1D(Histogram1D *h, double value)
{
    int i;
    if (h->indexOf(value, &i)) {
        h->add(i, 1.0);
        return i;
    }
    // A value that no bin takes and that is neither above `max()` nor below `min()` (a NaN, for
    // example) is counted nowhere.
    if (value > h->max())
        h->overflow += 1.0;
    else if (value < h->min())
        h->underflow += 1.0;
    return -1;
}

bool boundFails(const QList<bool> &enabled, const QList<double> &limits, int ch, bool lower, double value)
{
    // A bound never set is disabled.
    if (ch >= enabled.size() || ch >= limits.size() || !enabled[ch])
        return false;
    // The comparisons are negated so that a NaN fails every enabled bound: with a lower limit of
    // 1.0, NaN >= 1.0 is false, so the bound fails.
    return lower ? !(value >= limits[ch]) : !(limits[ch] >= value);
}

} // namespace

Analyzer::Analyzer(QObject *parent) : QObject(parent)
{
    applyParamsToExtractor();
}

Analyzer::~Analyzer()
{
    releaseHistograms();
    releaseWaveformGraphs();
}

bool Analyzer::claim(User user)
{
    const User holder = m_user.load();
    // Claiming again by the current holder succeeds without a signal. Otherwise only a free
    // analysis can be taken, and `none` can never claim it.
    if (holder == user)
        return true;
    if (holder != User::none || user == User::none)
        return false;
    m_user = user;
    emit userChanged();
    return true;
}

void Analyzer::release(User user)
{
    // Only the current holder can free the analysis; other calls are ignored.
    if (user == User::none || m_user.load() != user)
        return;
    m_user = User::none;
    emit userChanged();
}

QString Analyzer::busyText(User holder)
{
    switch (holder) {
    case User::measurement:
        return QStringLiteral("A measurement is using the analysis.");
    case User::calibration:
        return QStringLiteral("A calibration is using the analysis.");
    case User::replay:
        return QStringLiteral("A replay of raw data is using the analysis.");
    case User::eventSearch:
        return QStringLiteral("An event search is using the analysis.");
    case User::histogramSet:
        return QStringLiteral("A histogram set is being saved or loaded.");
    case User::none:
        break;
    }
    // `none` holds nothing, so there is no busy text.
    return QString();
}

void Analyzer::setSamplingInterval(double seconds)
{
    samplingInterval = seconds;
    m_extractor.setSamplingInterval(seconds);
}

void Analyzer::setAnalysisParams(const PeakBinParams &p)
{
    params = p;
    applyParamsToExtractor();
}

void Analyzer::setCalibrationParams(const CalibrationParams &p)
{
    calibrationParams = p;
}

void Analyzer::setCalibrationParams(const QString &calibrationFile)
{
    calibrationParams.calibrationFile = calibrationFile;
}

void Analyzer::applyParamsToExtractor()
{
    // The method name is compared once here, never per event.
    PulseExtractor::PeakArea area = PulseExtractor::PeakArea::LeadingEdge;
    // Any name other than these two selects the leading-edge method.
    if (params.peakArea == paramsKeys::baseline)
        area = PulseExtractor::PeakArea::Baseline;
    else if (params.peakArea == paramsKeys::cfd)
        area = PulseExtractor::PeakArea::Cfd;
    m_extractor.setPeakArea(area);
    m_extractor.setReferenceChannel(params.referenceChannel);
    m_extractor.setCfd(params.cfdDelay, params.cfdRate);
    for (int ch = 0; ch < channelCount; ++ch) {
        m_extractor.setThreshold(ch, params.threshold[ch]);
        m_extractor.setEdgeFall(ch, params.edgeFall[ch]);
    }
    // The current interval is re-sent because the extractor is reconfigured as a whole here.
    m_extractor.setSamplingInterval(samplingInterval);
}

bool Analyzer::loadCalibration()
{
    // A failed load leaves no correction in force, whatever the table kept.
    m_extractor.setCalibration(nullptr);
    // Success needs both a successful load and a table that reports itself loaded.
    if (!calibrationTable.load(calibrationParams.calibrationFile) || !calibrationTable.isLoaded())
        return false;
    m_extractor.setCalibration(&calibrationTable);
    return true;
}

void Analyzer::releaseHistograms()
{
    for (const QList<Histogram1D *> &set : std::as_const(histograms1D))
        qDeleteAll(set);
    for (const QList<Histogram2D *> &set : std::as_const(histograms2D))
        qDeleteAll(set);
    histograms1D.clear();
    histograms2D.clear();
    // Time bins are reset with the histograms, so no stale binning outlives them.
    m_timeBins = TimeBins();
}

void Analyzer::releaseWaveformGraphs()
{
    qDeleteAll(waveformGraphs);
    waveformGraphs.clear();
}

Analyzer::SetUp Analyzer::setUp(double seconds, const PeakBinParams &analysisParams,
                                const QString &calibrationFile, bool histograms, bool waveforms)
{
    // The interval is set before the parameters, because `applyParamsToExtractor` and `prepare`
    // both read `samplingInterval`.
    setSamplingInterval(seconds);
    setAnalysisParams(analysisParams);
    // On a memory failure it returns before the calibration is touched.
    if ((histograms || waveforms) && !prepare(histograms, waveforms))
        return SetUp::noMemory;
    setCalibrationParams(calibrationFile);
    if (loadCalibration())
        return SetUp::ready;
    // An empty file name is told apart from a file that failed to load, so `setUpWarning` can word
    // the message differently.
    return calibrationFile.isEmpty() ? SetUp::noCalibrationFile : SetUp::calibrationNotLoaded;
}

QString Analyzer::setUpWarning(SetUp result, const QString &calibrationFile)
{
    if (result == SetUp::noCalibrationFile)
        return QStringLiteral("Calibration file is not specified. Edit analysis parameter.");
    if (result == SetUp::calibrationNotLoaded)
        return QStringLiteral("Cannot load the calibration file \"%1\". Edit analysis parameter.")
            .arg(calibrationFile);
    return QString();
}

bool Analyzer::prepare(bool histograms, bool waveforms)
{
    const double dt = samplingInterval;
    if (histograms) {
        QMutexLocker lock(&histogramMutex);
        releaseHistograms();
        eventCount = 0;
        try {
            // Time limits are kept in samples and turned into seconds here: with `timeMin` 10 and
            // dt 1 ns the axis starts at 10 ns.
            const double tMin = params.timeMin * dt;
            const double tMax = params.timeMax * dt;
            const double tWidth = params.timeWidth * dt;
            for (int axis = 0; axis < 3; ++axis) {
                histograms1D.append(QList<Histogram1D *>());
                for (int ch = 0; ch < channelCount; ++ch) {
                    auto *h = new Histogram1D;
                    // Each histogram is added to the set before anything is allocated, so on
                    // `bad_alloc` `releaseHistograms` frees the partial sets too.
                    histograms1D.last().append(h);
                    if (axis == AxisType::Charge)
                        h->set(params.chargeMin, params.chargeMax, params.chargeWidth, -1);
                    else if (axis == AxisType::Voltage)
                        h->set(params.voltageMin, params.voltageMax, params.voltageWidth, -1);
                    else
                        h->set(tMin, tMax, tWidth, -1);
                }
            }
            for (int kind = 0; kind < 3; ++kind) {
                histograms2D.append(QList<Histogram2D *>());
                for (int ch = 0; ch < channelCount; ++ch) {
                    auto *h = new Histogram2D;
                    histograms2D.last().append(h);
                    if (kind == Hist2DType::QV) {
                        h->setX(params.chargeMin, params.chargeMax, params.chargeWidth);
                        h->setY(params.voltageMin, params.voltageMax, params.voltageWidth);
                    } else if (kind == Hist2DType::VT) {
                        h->setX(params.voltageMin, params.voltageMax, params.voltageWidth);
                        h->setY(tMin, tMax, tWidth);
                    } else {
                        h->setX(tMin, tMax, tWidth);
                        h->setY(params.chargeMin, params.chargeMax, params.chargeWidth);
                    }
                }
            }
            for (const QList<Histogram1D *> &set : std::as_const(histograms1D)) {
                for (Histogram1D *h : set)
                    h->allocate();
            }
            for (const QList<Histogram2D *> &set : std::as_const(histograms2D)) {
                for (Histogram2D *h : set)
                    h->allocate();
            }
        } catch (const std::bad_alloc &) {
            releaseHistograms();
            return false;
        }
        // Integer time bins only where the floating-point binning has a
        // positive width; elsewhere no time lands in a bin.
        const Histogram1D *t = histograms1D[AxisType::Time][0];
        m_timeBins.min = params.timeMin;
        m_timeBins.max = params.timeMax;
        // `fillLocked` bins times only when the width is positive, so a zero width here sends
        // every time outside a bin.
        m_timeBins.width = t->width() > 0 ? params.timeWidth : 0;
        m_timeBins.count = t->count();
    }
    if (waveforms) {
        releaseWaveformGraphs();
        try {
            for (int ch = 0; ch < channelCount; ++ch) {
                auto *h = new Histogram1D;
                waveformGraphs.append(h);
                // One bin per analysed sample, each dt wide, starting at 0.
                h->set(0.0, analysedSampleCount * dt, dt, analysedSampleCount);
                h->allocate();
            }
        } catch (const std::bad_alloc &) {
            releaseWaveformGraphs();
            return false;
        }
    }
    return true;
}

void Analyzer::analyzeEvent(const QByteArray &raw)
{
    {
        // The previous record is let go after the lock is released.
        QByteArray previous;
        QMutexLocker lock(&rawMutex);
        // The old record is moved into `previous`, whose buffer is then freed outside the lock
        // when the block ends.
        previous.swap(lastRaw);
        lastRaw = raw;
        lock.unlock();
    }
    PulseExtractor::Result result;
    m_extractor.analyze(raw.constData(), raw.size(), result);
    fill(result);
}

void Analyzer::analyzeEvents(const char *records, int count)
{
    if (!records || count <= 0)
        return;
    // Results for one batch are kept on the stack, so the histogram lock is taken once per batch
    // rather than once per event.
    PulseExtractor::Result results[maxBatchEvents];
    for (int first = 0; first < count; first += maxBatchEvents) {
        const int n = std::min(maxBatchEvents, count - first);
        const char *batch = records + qsizetype(first) * eventRecordSize;
        for (int i = 0; i < n; ++i)
            m_extractor.analyze(batch + qsizetype(i) * eventRecordSize, eventRecordSize, results[i]);
        {
            QMutexLocker lock(&histogramMutex);
            for (int i = 0; i < n; ++i)
                fillLocked(results[i]);
        }
        // The caller's buffer is reused once this returns, so the pulse view
        // gets a copy of its own; made outside the lock.
        QByteArray last(batch + qsizetype(n - 1) * eventRecordSize, eventRecordSize);
        QMutexLocker lock(&rawMutex);
        // The copy is swapped in, so the old record is freed when `last` goes out of scope after
        // the unlock.
        last.swap(lastRaw);
        lock.unlock();
    }
}

void Analyzer::fill(const PulseExtractor::Result &r)
{
    QMutexLocker lock(&histogramMutex);
    fillLocked(r);
}

void Analyzer::fillLocked(const PulseExtractor::Result &r)
{
    // Events are counted even when there are no histograms to fill.
    ++eventCount;
    // After a failed prepare there is nothing to fill.
    if (histograms1D.size() != 3 || histograms2D.size() != 3)
        return;
    const auto &sets1D = std::as_const(histograms1D);
    const auto &sets2D = std::as_const(histograms2D);
    const QList<Histogram1D *> &charges = sets1D[AxisType::Charge];
    const QList<Histogram1D *> &voltages = sets1D[AxisType::Voltage];
    const QList<Histogram1D *> &times = sets1D[AxisType::Time];
    const QList<Histogram2D *> &qv = sets2D[Hist2DType::QV];
    const QList<Histogram2D *> &vt = sets2D[Hist2DType::VT];
    const QList<Histogram2D *> &tq = sets2D[Hist2DType::TQ];
    const TimeBins &tb = m_timeBins;
    for (int ch = 0; ch < channelCount; ++ch) {
        const int iQ = fill1D(charges[ch], r.charge[ch]);
        const int iV = fill1D(voltages[ch], r.voltage[ch]);
        int iT = -1;
        if (r.begin[ch] >= 0) {
            // Times are whole sampling intervals: bin them in integers, as
            // the floating-point lookup would without its rounding.
            const int k = r.timeSamples[ch];
            Histogram1D *h = times[ch];
            if (k >= tb.min && k <= tb.max && tb.width > 0) {
                // Integer binning: with min 10 and width 4, sample 17 lands in bin (17 − 10) / 4 =
                // 1. An index at or past `count` is added neither to a bin nor to the overflow.
                const qint64 i = (qint64(k) - tb.min) / tb.width;
                if (i < tb.count) {
                    iT = int(i);
                    h->add(iT, 1.0);
                }
            } else if (k > tb.max) {
                h->overflow += 1.0;
            } else if (k < tb.min) {
                h->underflow += 1.0;
            }
        }
        // A pair is added only when both quantities found a bin, using the same indices as the 1-D
        // fills.
        if (iQ >= 0 && iV >= 0)
            qv[ch]->add(iQ, iV, 1.0);
        if (iV >= 0 && iT >= 0)
            vt[ch]->add(iV, iT, 1.0);
        // TQ has time on X and charge on Y, so the time index comes first.
        if (iQ >= 0 && iT >= 0)
            tq[ch]->add(iT, iQ, 1.0);
    }
}

qint64 Analyzer::peakCount(int ch)
{
    if (ch < 0 || ch >= channelCount)
        return 0;
    QMutexLocker lock(&histogramMutex);
    if (histograms1D.size() != 3)
        return 0;
    // The charge histogram's sum is the per-channel pulse count. It is rounded because a loaded
    // set may hold fractional bin contents.
    return roundCount(std::as_const(histograms1D)[AxisType::Charge][ch]->sum());
}

qint64 Analyzer::totalPeakCount()
{
    QMutexLocker lock(&histogramMutex);
    if (histograms1D.size() != 3)
        return 0;
    qint64 total = 0;
    for (const Histogram1D *h : std::as_const(histograms1D)[AxisType::Charge])
        total = addCounts(total, roundCount(h->sum()));
    return total;
}

qint64 Analyzer::analyzedEventCount()
{
    QMutexLocker lock(&histogramMutex);
    return eventCount;
}

void Analyzer::decodeChannel(const QByteArray &raw, int ch, qint16 *out) const
{
    m_extractor.decodeChannel(raw.constData(), raw.size(), ch, out);
}

void Analyzer::waveform(const QByteArray &raw, int ch, double *out) const
{
    m_extractor.waveform(raw.constData(), raw.size(), ch, out);
}

void Analyzer::findPulse(int ch, const double *wave, int *begin, int *end, int start) const
{
    m_extractor.findPulse(ch, wave, begin, end, start);
}

void Analyzer::analyze(const QByteArray &raw, QList<double> &charge, QList<double> &voltage,
                       QList<double> &time) const
{
    PulseExtractor::Result r;
    m_extractor.analyze(raw.constData(), raw.size(), r);
    for (QList<double> *list : { &charge, &voltage, &time }) {
        // Lists only grow to the channel count; entries past it are left as they were.
        if (list->size() < channelCount)
            list->resize(channelCount);
    }
    for (int ch = 0; ch < channelCount; ++ch) {
        charge[ch] = r.charge[ch];
        voltage[ch] = r.voltage[ch];
        time[ch] = r.time[ch];
    }
}

void Analyzer::setChargeFilter(QList<bool> minEnabled, QList<double> min, QList<bool> maxEnabled,
                               QList<double> max)
{
    chargeMinEnabled = minEnabled;
    chargeMinLimit = min;
    chargeMaxEnabled = maxEnabled;
    chargeMaxLimit = max;
}

void Analyzer::setVoltageFilter(QList<bool> minEnabled, QList<double> min, QList<bool> maxEnabled,
                                QList<double> max)
{
    voltageMinEnabled = minEnabled;
    voltageMinLimit = min;
    voltageMaxEnabled = maxEnabled;
    voltageMaxLimit = max;
}

void Analyzer::setTimeFilter(QList<bool> minEnabled, QList<double> min, QList<bool> maxEnabled,
                             QList<double> max)
{
    timeMinEnabled = minEnabled;
    timeMinLimit = min;
    timeMaxEnabled = maxEnabled;
    timeMaxLimit = max;
}

bool Analyzer::passesFilter(const QByteArray &raw) const
{
    if (!PulseExtractor::isRecord(raw.size()))
        return false;
    PulseExtractor::Result r;
    m_extractor.analyze(raw.constData(), raw.size(), r);
    for (int ch = 0; ch < channelCount; ++ch) {
        if (boundFails(chargeMinEnabled, chargeMinLimit, ch, true, r.charge[ch])
            || boundFails(chargeMaxEnabled, chargeMaxLimit, ch, false, r.charge[ch])
            || boundFails(voltageMinEnabled, voltageMinLimit, ch, true, r.voltage[ch])
            || boundFails(voltageMaxEnabled, voltageMaxLimit, ch, false, r.voltage[ch])
            || boundFails(timeMinEnabled, timeMinLimit, ch, true, r.time[ch])
            || boundFails(timeMaxEnabled, timeMaxLimit, ch, false, r.time[ch]))
            return false;
    }
    return true;
}

QString Analyzer::csvLine(const QByteArray &raw, bool voltage) const
{
    QByteArray line(PulseExtractor::csvLineCapacity, Qt::Uninitialized);
    const qsizetype length = m_extractor.csvLine(raw.constData(), raw.size(), voltage, line.data());
    // Only the `length` bytes the extractor wrote are turned into text.
    return QString::fromLatin1(line.constData(), length);
}

std::shared_ptr<const PulseExtractor> Analyzer::decodingState() const
{
    // The copy lets the caller decode with a fixed configuration that later parameter changes do
    // not touch.
    return std::make_shared<const PulseExtractor>(m_extractor);
}

void Analyzer::updateWaveformGraphs()
{
    if (waveformGraphs.size() != channelCount)
        return;
    // Zeroed so that any entries the extractor does not write read as 0.
    double buffer[cellCount] = {};
    for (int ch = 0; ch < channelCount; ++ch) {
        {
            QMutexLocker lock(&rawMutex);
            m_extractor.waveform(lastRaw.constData(), lastRaw.size(), ch, buffer);
        }
        Histogram1D *h = waveformGraphs[ch];
        for (int k = 0; k < analysedSampleCount && k < h->count(); ++k)
            h->set(k, buffer[k + 1]);
    }
}

void Analyzer::cancelSavingLoading()
{
    // Only sets the flag; the save or load under way decides when to look at it.
    cancelRequested = true;
}
