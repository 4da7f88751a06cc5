#ifndef HISTOGRAMSETS_H
#define HISTOGRAMSETS_H

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class Analyzer;
class HistogramsInfo;
class RunInfo;

// The log book's histogram sets apart from their widgets: the set chosen in
// the set table, saving the analyser's histograms as a set of the selected
// runs, loading a set back and deleting one. The form owns it and keeps the
// widgets; nothing here shows a message: a warning goes to the form's
// callback the moment it arises, so the user meets each one where the work
// stands then.
class HistogramSets
{
public:
    using Warn = std::function<void(const QString &text)>;

    explicit HistogramSets(Analyzer *analyzer);
    ~HistogramSets();

    // The sets that every one of the runs was saved into, ascending.
    static QList<int> commonSets(const QList<RunInfo *> &runs);

    // The set chosen in the set table; null when none is.
    const HistogramsInfo *chosen() const { return histogramsInfo; }
    // Chooses the set of this number (its information read as far as it
    // can be), or none.
    void choose(int number);
    void chooseNone();
    // The chosen set's runs as (number, date), by number.
    QList<QPair<int, QDate>> relatedRuns() const;
    // The analysis parameters the chosen set was made with, as the table
    // shows them: a row per value, an array's values one by one.
    void parameterRows(QStringList *headers, QStringList *cells) const;
    // Stores new texts of the chosen set; false, with *error, when they
    // could not be written.
    bool setTexts(const QString &title, const QString &description, QString *error);

    // A set is being loaded or saved.
    bool busy() const { return loadingHistograms || savingHistograms; }
    // Saves the analyser's histograms as a new set of these runs, on the
    // global pool, and returns when the task has ended; the analyser
    // reports the end to whoever reportSavingTo named.
    void save(const QList<RunInfo *> &runs);
    // The save ended as hist_id: the runs name the set now, each run's
    // information file written in turn (a failure warned before the next).
    void recordSaved(const QList<RunInfo *> &runs, int hist_id, const Warn &warn);
    // Loads the chosen set into the analyser, on the global pool, and
    // returns when the task has ended.
    void load(double samplingInterval);
    // Deletes the chosen set and its number from its runs' information
    // files, one after another (a failure warned before the next), and from
    // these runs.
    void removeChosen(const QList<RunInfo *> &runs, const Warn &warn);

    bool loadingHistograms = false;
    bool savingHistograms = false;

private:
    Analyzer *analyzer;
    HistogramsInfo *histogramsInfo = nullptr;
};

#endif // HISTOGRAMSETS_H
