#ifndef HISTOGRAMSINFO_H
#define HISTOGRAMSINFO_H

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

class RunInfo;

// One saved histogram set: its number (which names its folder in the
// workspace's histograms directory), the user's texts and the runs whose
// events filled it.
//
// The histograms directory is looked up in SharedObjects::params on every
// call; without a parameter container the set names no folder (empty paths).
class HistogramsInfo
{
public:
    explicit HistogramsInfo(int number);
    // A new set: the next free number and one related run per entry.
    explicit HistogramsInfo(const QList<RunInfo *> &runs);
    ~HistogramsInfo();

    int number() const { return m_number; }
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QString description() const { return m_description; }
    void setDescription(const QString &description) { m_description = description; }
    bool hasTitleAndDescription(const QString &title, const QString &description) const;

    int relatedRunCount() const { return int(relatedRuns.size()); }
    // 0 <= i < relatedRunCount().
    void relatedRunAt(int i, int *number, QDate *date) const;
    void addRelatedRuns(const QList<RunInfo *> &runs);
    void addRelatedRun(int number, QDate date);
    void addRelatedRun(const RunInfo &run);

    // One above the largest number among the entries "Histograms_*" of the
    // histograms directory (a name without a number counts as 0); 0 when
    // there are none.
    static int nextNumber();

    // "Histograms_<number>" with a trailing separator.
    QString dir() const;
    QString informationPath() const;
    // The analysis parameters the set was made with.
    QString parametersPath() const;
    // True when the folder exists afterwards.
    bool makeDir() const;

    // Neither shows a message: on failure they return false and put
    // "could not open <path>" into *errorText, for the GUI thread to show.
    // The write is atomic (a failed one keeps the old file); a failed read
    // changes nothing.
    bool writeInformation(QString *errorText = nullptr) const;
    bool readInformation(QString *errorText = nullptr);

private:
    int m_number;
    QString m_title;
    QString m_description;
    QList<QPair<int, QDate>> relatedRuns;

    Q_DISABLE_COPY(HistogramsInfo)
};

#endif // HISTOGRAMSINFO_H
