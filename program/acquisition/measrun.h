#ifndef MEASRUN_H
#define MEASRUN_H

// Where the measurement form's run is in its life cycle, kept in one place:
// the phase of the run, whether a histogram save's outcome is still awaited,
// and whether the window waits for both to end before it closes. Everything
// the form enables, and whether the window may close, is read from here, so
// a new path through the run (a box's own event loop, a late answer of the
// digitizer, a close) changes one state and every rule follows it. GUI
// thread only.
class MeasRun
{
public:
    enum class Phase {
        // No run is in progress.
        idle,
        // Start is checking and setting up; its question and warnings may
        // be open.
        starting,
        // The stream was asked for; the digitizer's answer to the start is
        // awaited (the reader may be trying for half a minute). Stop is
        // offered.
        awaiting,
        // The digitizer answered; events flow until the stream ends.
        running,
        // A stop command is being sent, and its warning may be open.
        stopping,
        // The stream has ended; the analysis of its last events is awaited.
        draining,
        // The run is being recorded; its boxes and its histogram save may be
        // under way.
        finishing,
    };

    Phase phase() const { return m_phase; }

    // Start may begin a run: nothing is in progress and the window is not
    // closing. A save's outcome still awaited does not keep Repeat from
    // the next run.
    bool mayBegin() const { return m_phase == Phase::idle && !m_closing; }
    void begin() { m_phase = Phase::starting; }
    // The start did not get as far as the stream.
    void abandon() { m_phase = Phase::idle; }
    // The start is through its checks and set-up: from here the run
    // acquires until its stream has ended.
    void acquisitionBegins()
    {
        if (m_phase == Phase::starting)
            m_phase = Phase::awaiting;
    }
    // The digitizer's answer to this run's start: true when it was awaited.
    bool startAnswered()
    {
        if (m_phase != Phase::awaiting)
            return false;
        m_phase = Phase::running;
        return true;
    }
    bool mayStop() const { return m_phase == Phase::awaiting || m_phase == Phase::running; }
    void stopBegins() { m_phase = Phase::stopping; }
    // The stop command is through (or its warning answered). A start still
    // awaited was given up for it; the run goes on until its stream ends,
    // unless the stream has ended meanwhile.
    void stopEnds()
    {
        if (m_phase == Phase::stopping)
            m_phase = Phase::running;
    }
    // The stream has ended: whatever was in flight, the run now drains.
    bool streamEnded()
    {
        if (!acquiring())
            return false;
        m_phase = Phase::draining;
        return true;
    }
    bool finishBegins()
    {
        if (m_phase != Phase::draining)
            return false;
        m_phase = Phase::finishing;
        return true;
    }
    void finishEnds() { m_phase = Phase::idle; }

    // From the start command to the end of the stream: the run's inputs are
    // locked and the status shows "Running".
    bool acquiring() const
    {
        return m_phase == Phase::awaiting || m_phase == Phase::running || m_phase == Phase::stopping
            || m_phase == Phase::draining;
    }
    // A histogram save was started; its outcome arrives after the save,
    // possibly once Repeat has started the next run.
    bool saving() const { return m_saving; }
    void saveBegins() { m_saving = true; }
    void saveEnds() { m_saving = false; }

    // The window waits for the run (and a save's outcome) to end; no run
    // starts any more.
    bool closing() const { return m_closing; }
    void closeRequested() { m_closing = true; }
    bool readyToClose() const { return m_closing && m_phase == Phase::idle && !m_saving; }
    // Nothing holds the window: it closes now, and a window shown again
    // starts runs again.
    bool closeNow()
    {
        if (m_phase != Phase::idle || m_saving)
            return false;
        m_closing = false;
        return true;
    }

private:
    Phase m_phase = Phase::idle;
    bool m_saving = false;
    bool m_closing = false;
};

#endif // MEASRUN_H
