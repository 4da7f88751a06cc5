#ifndef EVENTLISTDIALOG_H
#define EVENTLISTDIALOG_H

#include <QByteArray>
#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

struct RunFiles;
class EventCSVHandler;
class LoadingHandler;

namespace Ui {
class EventListDialog;
}

// Finds single events of recorded runs by per-channel limits on charge,
// peak voltage and time, lists them in pages, shows the pulse of one of them
// and exports all of them as CSV files. The search and the export run in
// threads of their own; the result lists stay with the window and are read
// by the export while it runs.
class EventListDialog : public QDialog
{
    Q_OBJECT
public:
    // Searches the raw files of these runs, run by run.
    EventListDialog(const QList<RunFiles> &runs, QWidget *parent = nullptr);
    // Stops a search or an export still under way (an unfinished export
    // loses its files) before the lists they read go.
    ~EventListDialog() override;

    // Reads the event from its run's raw files and opens a pulse window on it.
    void showPulse(QDate date, int run, int event);
    // Cancels an export still running, which removes its files: the export
    // folder when there was one, else empty.
    QString cancelExport();

    // Record `index` of the raw file at path, whole, or empty when it cannot
    // be read whole.
    static QByteArray readRecord(const QString &path, qint64 index);

    // The export folder for a data name: the event-CSV folder followed by
    // the name. Empty when the name would leave that folder (an absolute
    // path, a ".." component).
    static QString exportFolder(const QString &csvDirectory, const QString &dataName);

private slots:
    void onFinishedLoading();
    void updateEventList(int page);
    void updateWidgets();
    void showSelectedPulse();
    void showDoubleClickedPulse(int row);
    void on_pushButton_updateList_clicked();
    void on_pushButton_export_clicked();
    void on_pushButton_cancelCsv_clicked();
    void on_pushButton_close_clicked();

private:
    bool searching() const;
    void setFilters();

    Ui::EventListDialog *ui;
    QList<RunFiles> *rawFiles;
    LoadingHandler *loadingHandler;
    QList<int> *events;
    QStringList *dates;
    QStringList *runNumbers;
    QList<int> *runStarts;
    EventCSVHandler *csvHandler;
};

#endif // EVENTLISTDIALOG_H
