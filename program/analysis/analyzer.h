#ifndef ANALYZER_H
#define ANALYZER_H

#include "calibrationparams.h"
#include "calibrationtable.h"
#include "paramskeys.h"
#include "peakbinparams.h"
#include "pulseextractor.h"
#include "sharedobjects.h"
#include "unitcoe.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class Hist2DDialog;
class Histogram1D;
class Histogram2D;
class QJsonObject;
class QWidget;
class RunInfo;
class Tarvel1DDialog;

// What a caller shows when the analyser refuses a new graph window.
namespace graphWindowMessages {
inline const QString tooManyGraphs = QStringLiteral("You can display up to 10 graphs.");
} // namespace graphWindowMessages

// The program's one pulse analyser and histogram store. Events arrive in the
// event-stream reader thread or in up to four replay workers at once; each
// is analysed outside every lock and filled into the histograms under one
// short hold of histogramMutex (a replay's chunk of records under one hold). The inputs (sampling interval,
// analysis parameters, calibration) and the event filter change only while nothing is analysed.
class Analyzer : public QObject
{
    Q_OBJECT
public:
    explicit Analyzer(QObject *parent = nullptr);
    ~Analyzer() override;

    // Who works with the analyser now. Its inputs, histograms and event
    // filter serve one user at a time: a measurement set-up rewrites what a
    // replay or a search reads, and a replay fills what a measurement counts.
    // The forms offer their work only while the analyser is free (or theirs)
    // and claim it before they begin; claims are made on the GUI thread.
    enum class User { none, measurement, calibration, replay, eventSearch, histogramSet };
    User user() const { return m_user.load(); }
    bool isFree() const { return user() == User::none; }
    // True when the analyser was free or already this user's.
    bool claim(User user);
    // Frees the analyser when this user holds it; nothing otherwise.
    void release(User user);
    // What the user is told when a claim fails: who holds the analyser.
    static QString busyText(User holder);

    void setSamplingInterval(double seconds);
    void setAnalysisParams(const PeakBinParams &params);
    void setCalibrationParams(const CalibrationParams &params);
    void setCalibrationParams(const QString &calibrationFile);
    // Loads the calibration table from the stored path.
    bool loadCalibration();
    // Re-creates the histograms (and zeroes the event count) and/or the
    // waveform graphs; false when memory could not be had.
    bool prepare(bool histograms, bool waveforms);

    // What setUp found, for the caller to tell the user.
    enum class SetUp { ready, noMemory, noCalibrationFile, calibrationNotLoaded };
    // The set-up before a measurement, a replay or an event search: the
    // sampling interval and analysis parameters, then prepare for what is
    // asked (nothing when neither is), then the calibration file's table.
    // Stops at the first step that fails.
    SetUp setUp(double seconds, const PeakBinParams &analysisParams, const QString &calibrationFile,
                bool histograms, bool waveforms);
    // What the user is told of a calibration file that setUp could not use;
    // empty for the other results.
    static QString setUpWarning(SetUp result, const QString &calibrationFile);

    qint64 peakCount(int ch);
    qint64 totalPeakCount();
    qint64 analyzedEventCount();

    // Channel ch of the record, calibrated and baseline-subtracted. A record
    // shorter than eventRecordSize is no record: all zeros, no pulses.
    void decodeChannel(const QByteArray &raw, int ch, qint16 *out) const;
    void waveform(const QByteArray &raw, int ch, double *out) const;
    void findPulse(int ch, const double *wave, int *begin, int *end, int start) const;
    // Entries 0..7 of the three lists, which the caller creates with 8
    // entries: coulombs, volts, seconds; NaN where a channel has no pulse.
    void analyze(const QByteArray &raw, QList<double> &charge, QList<double> &voltage,
                 QList<double> &time) const;

    void setChargeFilter(QList<bool> minEnabled, QList<double> min, QList<bool> maxEnabled,
                         QList<double> max);
    void setVoltageFilter(QList<bool> minEnabled, QList<double> min, QList<bool> maxEnabled,
                          QList<double> max);
    void setTimeFilter(QList<bool> minEnabled, QList<double> min, QList<bool> maxEnabled, QList<double> max);
    // Whether a record meets every enabled bound; a bound whose list entry
    // was never set is disabled, and a short record passes nothing.
    bool passesFilter(const QByteArray &raw) const;
    // One line of the event export: 8 x 1024 values, ADC counts or mV. Empty
    // for a short record.
    QString csvLine(const QByteArray &raw, bool voltage) const;
    // A copy of what decoding a record needs now, calibration included, for
    // work that runs on while the analyser is set up anew (the CSV export).
    std::shared_ptr<const PulseExtractor> decodingState() const;

    // Refreshes the waveform graphs from lastRaw (GUI thread).
    void updateWaveformGraphs();

    // Graph windows (GUI thread). At most maxGraphWindows live at once;
    // the factories return nullptr at the limit and the caller tells the
    // user. Each window deletes itself when closed. A kind or channel that
    // does not exist gives nullptr as well.
    static constexpr int maxGraphWindows = 10;
    Tarvel1DDialog *create1DDialog(int axisType, QWidget *parent);
    Hist2DDialog *createHist2DDialog(int kind, int ch, QWidget *parent);
    // Copies the eight histograms of one axis (the waveforms of the last
    // record, decoded anew, for AxisType::Pulse) into the window.
    void update1DDialog(Tarvel1DDialog *dialog, int axisType);
    // Counts a window off; runs once per window, when it is destroyed.
    void onGraphDialogFinished();
    int openGraphDialogCount() const { return graphDialogCount; }
    // The warning a caller shows when a factory returned nullptr.
    static void showGraphLimitWarning(QWidget *parent);

    void cancelSavingLoading();
    bool writeJsonFile(const QJsonObject &object, const QString &path);
    bool readJsonFile(QJsonObject &object, const QString &path);
    bool saveHistograms(const QList<RunInfo *> &runs);
    // Sends the reports of the next save to the form that starts it, and to
    // no one else: the progress to its bar, the end to its slot.
    template<class Bar, class Receiver>
    void reportSavingTo(Bar *bar, Receiver *receiver, void (Receiver::*finished)(bool result, int hist_id))
    {
        disconnect(this, &Analyzer::savingHistogramsProgressUpdated, nullptr, nullptr);
        connect(this, &Analyzer::savingHistogramsProgressUpdated, bar, &Bar::setValue);
        disconnect(this, &Analyzer::savingHistogramsFinished, nullptr, nullptr);
        connect(this, &Analyzer::savingHistogramsFinished, receiver, finished);
    }
    bool saveHistogramsTask(const RunInfo &run);
    bool loadHistograms(QString dir, int id);

    // Guards the histograms and eventCount.
    QMutex histogramMutex;
    // Guards lastRaw; never held together with histogramMutex.
    QMutex rawMutex;
    // The same lock under the name the event list knows it by.
    QMutex &lastRawMutex = rawMutex;
    // The last analysed record, or the one the event list shows.
    QByteArray lastRaw;

signals:
    void userChanged();
    void loadingHistogramsProgressUpdated(int progress);
    void loadingHistogramsFinished(bool result);
    void savingHistogramsProgressUpdated(int progress);
    void savingHistogramsFinished(bool result, int hist_id);

public:
    // Whole records back to back, as a replay reads them from a raw file:
    // the same as analyzeEvent on each in turn, except that each group of up
    // to maxBatchEvents records is filled under one hold of histogramMutex
    // (readers see whole groups) and only a group's last record is kept in
    // lastRaw, copied, so the caller may reuse its buffer. Concurrent
    // callers then meet on the locks once per group instead of twice per
    // record.
    static constexpr int maxBatchEvents = 64;
    void analyzeEvents(const char *records, int count);

public slots:
    void analyzeEvent(const QByteArray &raw);
    void updateQVDialog(Hist2DDialog *dialog, int ch);
    void updateVTDialog(Hist2DDialog *dialog, int ch);
    void updateTQDialog(Hist2DDialog *dialog, int ch);

private:
    // Time bins in whole sampling intervals, so a time of k intervals falls
    // in the bin integer arithmetic gives; taken when the histograms are
    // made, next to the floating-point binning they index.
    struct TimeBins
    {
        int min = 0;
        int max = 0;
        int width = 0;
        int count = 0;
    };

    void releaseHistograms();
    void releaseWaveformGraphs();
    void applyParamsToExtractor();
    void fill(const PulseExtractor::Result &result);
    void fillLocked(const PulseExtractor::Result &result);
    static bool binningUsable(const PeakBinParams &params, double samplingInterval);
    bool writeHistogram1D(int axis, int ch, const QString &path);
    bool writeHistogram2D(int kind, int ch, const QString &path);
    bool readHistogram1D(int axis, int ch, const QString &path);
    bool readHistogram2D(int kind, int ch, const QString &path);
    void fillHist2DDialog(Hist2DDialog *dialog, int kind, int ch);
    void countGraphDialog(QWidget *window);

public:
    // Read and written only under histogramMutex; every reader checks that
    // the sets exist: they are empty until the first successful prepare and
    // after a failed one.
    // 1-D histograms by AxisType (Time, Voltage, Charge) and channel.
    QList<QList<Histogram1D *>> histograms1D;
    // 2-D histograms by Hist2DType (QV, VT, TQ) and channel.
    QList<QList<Histogram2D *>> histograms2D;
    // The last event's waveform per channel, bin k holding sample k + 1.
    QList<Histogram1D *> waveformGraphs;

private:
    double samplingInterval = 1.0;
    PeakBinParams params;
    CalibrationParams calibrationParams;
    CalibrationTable calibrationTable;
    qint64 eventCount = 0;
    std::atomic<bool> cancelRequested { false };
    QList<bool> chargeMinEnabled, chargeMaxEnabled;
    QList<bool> voltageMinEnabled, voltageMaxEnabled;
    QList<bool> timeMinEnabled, timeMaxEnabled;
    QList<double> chargeMinLimit, chargeMaxLimit;
    QList<double> voltageMinLimit, voltageMaxLimit;
    QList<double> timeMinLimit, timeMaxLimit;
    int graphDialogCount = 0;

    PulseExtractor m_extractor;
    TimeBins m_timeBins;
    std::atomic<User> m_user { User::none };
};

#endif // ANALYZER_H
