#ifndef LOGBOOKFORM_H
#define LOGBOOKFORM_H

#include "analyzer.h"
#include "runinfo.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

class AnalysisDialog;
class EventListDialog;
class Hist2DDialog;
class HistogramSets;
class LogBookReplay;
class Params;
class Tarvel1DDialog;

namespace Ui {
class LogBookForm;
}

// The "Log Book" tab: the runs of the workspace, filtered and sorted, the
// chosen runs' information and parameters, editing of their title and
// description, and deletion of runs; the replay of their raw files
// (LogBookReplay), their histogram sets (HistogramSets), graph windows,
// the reuse of stored parameters and the event list.
class LogBookForm : public QWidget
{
    Q_OBJECT
public:
    explicit LogBookForm(QWidget *parent = nullptr);
    ~LogBookForm() override;

    // Seconds per sample of the first selected run (1 ns when unknown).
    double samplingInterval() const;
    // Gives the analyser the log book's parameters, re-creates what is
    // asked for and loads the calibration; warns and returns false when the
    // analyser cannot be used.
    bool prepareAnalyzer(bool histograms, bool waveforms);
    // The raw files of the runs selected in the table, run by run from the
    // top, each run's in its own name order.
    QStringList selectedRawFiles() const;
    // The same, run by run, with each run's identity.
    QList<RunFiles> selectedRunFiles() const;
    // The program is quitting: an event-list export still running is
    // cancelled, which removes its files, and the user is told so.
    void cancelExportAtQuit();

signals:
    void runFiltered(QList<RunInfo> run_info_list);
    void runDirCounted(int count);
    void filterProgressUpdated(int progress, int matched_run);

public slots:
    void updateRunEditButton();
    // Lists, filters and sorts the runs on the calling thread.
    void updateRunList();
    // The same as a task of the global thread pool; returns when it has ended.
    // The table is rebuilt once the task's list reaches the GUI thread.
    void updateRunListParallelly();
    void updateStackedWidgetIndex();
    void updateRunListSelection();
    // Replay and histogram sets (logbookform_replay.cpp, logbookform_sets.cpp).
    void updateLoadingWidgets();
    void updateHistList();
    void updateHistEditButton();
    void saveHistograms();
    void loadHistograms();

private slots:
    void showRunList(QList<RunInfo> run_info_list);
    void setTotalRunCount(int total_run_count);
    void updateFilterProgress(int progress, int matched_run);
    void on_pushButton_runReset_clicked();
    void on_pushButton_runApply_clicked();
    void on_tableWidget_runList_itemSelectionChanged();
    void on_pushButton_editAnalysis_clicked();
    void on_pushButton_deleteRun_clicked();
    void writeVerAnalysisParameter();
    void on_pushButton_load_clicked();
    void on_pushButton_cancelLoading_clicked();
    void onFinishedLoading();
    void updateSetSaveButtons();
    void on_tableWidget_histList_itemSelectionChanged();
    void on_pushButton_histReset_clicked();
    void on_pushButton_histApply_clicked();
    void on_pushButton_saveHist_clicked();
    void onSavingHistogramsFinished(bool result, int hist_id);
    void on_pushButton_cancelHist_clicked();
    void on_pushButton_loadHist_clicked();
    void onLoadingHistogramsFinished(bool result);
    void on_pushButton_deleteHist_clicked();

    // Graph windows on the analyser's histograms and the reuse of stored
    // parameters (logbookform_graphs.cpp).
public slots:
    void updateGraphButtons();

private slots:
    void showChargeHist();
    void showVoltageHist();
    void showTimeHist();
    void on_pushButton_rawQV_clicked();
    void on_pushButton_rawVT_clicked();
    void on_pushButton_rawTQ_clicked();
    void on_pushButton_histQV_clicked();
    void on_pushButton_histVT_clicked();
    void on_pushButton_histTQ_clicked();
    void on_pushButton_loadRunParameter_clicked();
    void on_pushButton_loadAnalysis_clicked();
    void on_pushButton_loadHistParam_clicked();
    void on_pushButton_eventList_clicked();

private:
    // Cancels the event list's running export, which removes its files, and
    // tells the user what cancelled it ("Quitting", ...).
    void cancelExportTelling(const QString &cause);
    void connectGraphButtons();
    // The graph-window buttons of both pages; the save and cancel buttons
    // follow the same inputs in updateSetSaveButtons, which calls this.
    void enableGraphWindowButtons();
    void show1DGraph(Tarvel1DDialog *window);
    void show2DGraph(Hist2DDialog *window);

    // The filter settings, read on the GUI thread before a listing starts.
    struct RunFilter
    {
        bool byNumber = false;
        QString number;
        bool byDate = false;
        QString date;
        bool byTitle = false;
        QString title;
    };
    // A run's identity: its date and number.
    using RunKey = QPair<QDate, int>;

    RunFilter currentFilter() const;
    QStringList runDirectories() const;
    // The listing itself. It touches no widget: the warnings of unreadable
    // information files are collected for the GUI thread to show.
    void listRuns(const RunFilter &filter, QStringList *warnings);
    void showWarnings(const QStringList &texts);

    void addSelectedRun(int number, QDate date);
    void clearSelectedRuns();
    void showRunInfo();
    void loadRunParameterFile();
    void showRunParameters();
    // Selects the rows of these runs again, in the given order, as a user's
    // click on each row would; runs no longer listed are passed over.
    void selectRuns(const QList<RunKey> &runs);

    // Replay and histogram sets.
    void setUpReplayAndSets();
    // Takes the analyser for the log book's work, or tells the user who has it.
    bool claimAnalyzer(Analyzer::User user);
    void noDataAfterFailedSetUp(bool histogramsRemade);
    void showHistogramsInfo();
    void showHistogramsParameters();

    Ui::LogBookForm *ui;
    QList<RunInfo *> *selectedRuns;
    QJsonObject *runParameters;
    Params *params;

public:
    // The main window refreshes it when the log book's parameters are reloaded.
    AnalysisDialog *analysisDialog;

private:
    Analyzer *analyzer;
    // The replay, with its handler; a child of the form.
    LogBookReplay *replay;
    QStringList *runDirs;
    QList<int> *selectedRows;
    // The chosen set and the set work under way.
    HistogramSets *histogramSets;
    EventListDialog *eventListDialog;

    // The run of each row of the run table, in row order.
    QList<RunInfo> m_listedRuns;

    // Runs to select again once the refreshed list is in the table (Apply).
    QList<RunKey> m_runsToReselect;
};

#endif // LOGBOOKFORM_H
