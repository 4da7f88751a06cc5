#ifndef MEASFORM_H
#define MEASFORM_H

#include "measrun.h"
#include "runinfo.h"

#include <QDateTime>
#include <QString>
#include <QTimer>
#include <QWidget>

class AnalysisDialog;
class Analyzer;
class DeviceClient;
class Params;
class QDialog;

namespace Ui {
class MeasForm;
}

namespace measFormTexts {
// The next run's number, title and description, in the configuration folder.
inline const QString runInfoFile = QStringLiteral(".run_info");
inline const QString overwriteQuestion
    = QStringLiteral("The run already exists. Do you want to overwrite the run?");
inline const QString overwrite = QStringLiteral("Overwrite");
inline const QString cancel = QStringLiteral("Cancel");
} // namespace measFormTexts

// The "Measurement" tab: the next run's identity, the measurement behaviour,
// Start and Stop, the running run's status, the graph buttons and the
// histogram saving. It runs the measurements themselves: one run goes from
// the start (checks, device and analyser set-up, run files) through the
// stream, whose events the analyser takes in the reader thread, to the
// finish once the stream has ended and every event is analysed; with Repeat
// ticked the next run follows at once.
class MeasForm : public QWidget
{
    Q_OBJECT
    // The enabling rules are checked over every combination of the flags.
    friend class TestMeasForm;

public:
    explicit MeasForm(QWidget *parent = nullptr);
    ~MeasForm() override;

    AnalysisDialog *analysisDialog = nullptr;

    // Before the window closes: a run in progress ends as Stop ends it
    // (without unticking Repeat, and with no next run) and its record is
    // completed; closeReady() follows once that and its histogram save are
    // done, also when the stop fails or the digitizer does not answer. True
    // when nothing is in progress and the window may close now. The stop is
    // sent from the event loop, so that no box opens inside the close.
    bool endRunForClose();

signals:
    void measurementStarted();
    void analysisCompleted();
    void statusBarText(QString text);
    void closeReady();

public slots:
    void onSamplingRateUpdated();
    void updateGraphButton();

private slots:
    void onSavingHistogramsFinished(bool result, int hist_id);
    void updateMeasurementWidgets();

public slots:
    // Public so that the parameter model's reload can refresh the form.
    void updateMeasurementBehaviorWidgets();

private slots:
    void assignExecutionStatus(QString status);
    void assignStatusValues();
    void startMeasurement();
    void stopMeasurement();
    void onDurationChanged();
    void updateDurationWidget();
    void runPeriodicTask();
    void saveHistograms();
    // The digitizer's answer to the start command, once the stream is open.
    void onStarted(bool result);
    void writeMeasAnalysisParameter();
    void on_comboBox_stopTrigger_currentIndexChanged(int index);
    void on_pushButton_analysis_clicked();
    void on_pushButton_charge_clicked();
    void on_pushButton_voltage_clicked();
    void on_pushButton_time_clicked();
    void on_spinBox_pulse_valueChanged(int arg1);
    void on_spinBox_referencePulse_valueChanged(int arg1);
    void on_pushButton_stop_clicked();
    void on_pushButton_pulse_clicked();
    void on_pushButton_graphQV_clicked();
    void on_pushButton_graphVT_clicked();
    void on_pushButton_graphTQ_clicked();
    void on_pushButton_saveHist_clicked();
    void on_checkBox_repeat_toggled(bool checked);
    void on_pushButton_cancelHist_clicked();

private:
    void showGraphDialog(QDialog *dialog, int intervalMs);
    bool writeRunFiles(RunInfo *run);
    void updateRunProgress();
    void onTcpClosed();
    void waitForAnalysis();
    void finishMeasurement();
    // A start that cannot go on: the controls as they were. When the set-up
    // had emptied the histograms already, the graph status says so.
    void abandonStart(bool histogramsRemade = false);
    // A run whose stream was never asked for ends as if it had ended at once.
    void endWithoutStream();
    void setDurationWidgets(int seconds);
    void writeNextRunFile(int number, bool warn);
    // The stop command, sent while the run's phase says a stop is under way,
    // so that nothing else begins while its warning is open.
    void sendStop();
    // Save is offered for the finished run's histograms while nothing else
    // uses the analyser.
    bool saveOffered() const;
    void linkSavedHistograms(bool result, int hist_id);
    void reportCloseReady();

    Ui::MeasForm *ui;
    DeviceClient *deviceClient;
    Params *params;
    Analyzer *analyzer;
    RunInfo *currentRun = nullptr;
    QDateTime startTime;
    QTimer periodicTimer;
    bool histogramsSaved = true;

    // The run's phase, a save's outcome awaited and a close: the one state
    // every enabling rule and the window's close are read from.
    MeasRun m_run;
    // The run whose histograms the last save wrote; the outcome arrives
    // after the save, when Repeat may have started the next run.
    RunInfo m_savedRun;
};

#endif // MEASFORM_H
