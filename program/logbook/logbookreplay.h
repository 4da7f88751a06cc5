#ifndef LOGBOOKREPLAY_H
#define LOGBOOKREPLAY_H

#include "runinfo.h"

#include <QList>
#include <QObject>

class Analyzer;
class LoadingHandler;

// The log book's replay: one LoadingHandler at a time over the selected
// runs' raw files, into the analyser. The form owns it and keeps the
// buttons; this keeps the handler and tells the replay's progress and end.
class LogBookReplay : public QObject
{
    Q_OBJECT
public:
    explicit LogBookReplay(Analyzer *analyzer, QObject *parent = nullptr);
    // Stops a replay still running.
    ~LogBookReplay() override;

    // A replay was started and has not been let go of: the handler exists.
    bool active() const { return loadingHandler != nullptr; }
    // Replays these runs' files, after cancelling a replay still running.
    void start(const QList<RunFiles> &runs);
    // Cancels the running replay; its end still arrives, as a complete
    // replay's would.
    void cancel();
    // Lets go of the handler of a replay that has ended.
    void release();
    // Cancels and awaits a replay still running; nothing more is reported.
    void stop();

signals:
    void progressUpdated(int progress);
    // The current replay ended, or one cancelled while none runs.
    void ended();

private:
    Analyzer *analyzer;
    LoadingHandler *loadingHandler = nullptr;
};

#endif // LOGBOOKREPLAY_H
