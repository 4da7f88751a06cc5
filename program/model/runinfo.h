#ifndef RUNINFO_H
#define RUNINFO_H

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <set>

// A run's identity and its raw files, in the order they are read: what the
// replay and the event search are handed, so that no reader has to recover
// a run from a file's name.
struct RunFiles
{
    QDate date;
    int number = 0;
    QStringList rawFiles;
};

// One run: its identity (date and number), the user's texts, the histogram
// sets saved from it, its times and counters, and the paths of its folder in
// the workspace's measurement directory. A plain value: copies share nothing.
//
// The measurement directory is looked up in SharedObjects::params on every
// call, so a changed base directory applies at once. Without a parameter
// container, or without a valid date, the record names no folder: every path
// is empty and nothing on disk is touched.
class RunInfo
{
public:
    RunInfo();
    RunInfo(int number, QDate date);

    int number() const { return m_number; }
    void setNumber(int number) { m_number = number; }
    QDate date() const { return m_date; }

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QString description() const { return m_description; }
    void setDescription(const QString &description) { m_description = description; }
    bool hasTitleAndDescription(const QString &title, const QString &description) const;

    QDateTime begin() const { return m_begin; }
    QDateTime end() const { return m_end; }
    double eventRate() const { return m_eventRate; }
    void setEventRate(double rate) { m_eventRate = rate; }
    qint64 eventCount() const { return m_eventCount; }
    void setEventCount(qint64 count) { m_eventCount = count; }
    int progress() const { return m_progress; }
    void setProgress(int percent) { m_progress = percent; }
    void setCurrentRate(double rate) { currentRate = rate; }

    // begin = end = now, counters 0.
    void start();
    // end = now.
    void finish();

    bool hasRelatedHistogram(int setNumber) const;
    int relatedHistogramCount() const;
    // The i-th set number in ascending order; 0 <= i < relatedHistogramCount().
    int relatedHistogramAt(int i) const;
    void addRelatedHistogram(int setNumber);
    void removeRelatedHistogram(int setNumber);

    // By date, then by number; the other fields do not take part.
    bool operator<(const RunInfo &other) const;

    // Run folder "<yyyyMMdd>_<number>" with a trailing separator.
    QString runDir() const;
    void makeRunDir() const;
    bool runDirExists() const;
    void removeRunDir() const;
    QString rawFilePath(int index) const;
    QString informationPath() const;
    QString parameterPath() const;
    QString analysisParameterPath() const;

    // Indices of this run's raw files "<yyyyMMdd>_<number>_<index>.raw" in
    // the run folder, each once, in name order ignoring case (0, 1, 10, 11,
    // 2, ...). Other names are not this run's raw files and are left out.
    // Every reader of a run's raw files takes them from here.
    QList<int> rawFileIndices() const;
    // The paths of rawFileIndices(), in that order, with the run's identity.
    RunFiles files() const;

    // The information file: the full form for run folders, the short form
    // (title, description, number) for ".run_info". Neither shows a message:
    // on failure they return false and put "could not open <path>" into
    // *errorText, for the GUI thread to show.
    //
    // A run's identity is its folder: a full read leaves number and date as
    // they are, only a short read takes "Number" from the file. A failed read
    // changes nothing; writes are atomic, so a failed write keeps the old file.
    bool writeInformation(const QString &path, bool full, QString *errorText = nullptr) const;
    bool readInformation(const QString &path, bool full, QString *errorText = nullptr);
    // makeRunDir, then the full form at informationPath().
    bool saveInformation(QString *errorText = nullptr) const;
    // The full form from informationPath().
    bool loadInformation(QString *errorText = nullptr);

private:
    // The run folder followed by name, or empty when there is no folder.
    QString pathInRunDir(const QString &name) const;
    QString baseName() const;

    int m_number = 0;
    QDate m_date;
    QString m_title;
    QString m_description;
    std::set<int> relatedHistograms;
    QDateTime m_begin;
    QDateTime m_end;
    double m_eventRate = 0;
    qint64 m_eventCount = 0;
    int m_progress = 0;
    double currentRate = 0; // never written to a file
};

Q_DECLARE_METATYPE(RunInfo)

#endif // RUNINFO_H
