#ifndef MEASRUN_H
#define MEASRUN_H

// Where the measurement form's runs are in their life cycle, beyond what the
// form's own busy and histogram-save flags say: whether a started run still
// awaits its stream, whether a finish is under way, whether the window waits
// for the run to end before it closes, and whether the 1 s task is showing a
// failed stop. Bookkeeping only, on the GUI thread; the form acts on the
// answers.
class MeasRun
{
public:
    // The start command went out; the digitizer's answer and the open
    // stream are awaited (the reader may be trying for half a minute), and
    // Stop is offered meanwhile.
    void startRequested() { m_awaitingStream = true; }
    // The digitizer answered a start. True only when it answers this form's
    // start, still awaited: the calibration dialog starts the digitizer
    // through the same device client.
    bool takeStarted()
    {
        const bool own = m_awaitingStream;
        m_awaitingStream = false;
        return own;
    }
    // A stop by hand, the end of the stream or the finish: nothing is
    // awaited any more.
    void stopRequested() { m_awaitingStream = false; }
    void streamEnded() { m_awaitingStream = false; }
    bool awaitingStream() const { return m_awaitingStream; }

    void finishBegins() { m_finishing = true; }
    void finishEnds() { m_finishing = false; }

    // The window waits for the run to end; no run starts any more.
    void closeRequested() { m_closing = true; }
    bool closing() const { return m_closing; }
    // Whether the waiting window may close now. The save's outcome may come
    // while the finish still waits for the save; the finish reports itself
    // once it is through.
    bool readyToClose(bool running, bool saving) const
    {
        return m_closing && !m_finishing && !saving && !running;
    }

    // A stop sent by the 1 s task is showing its failure: the ticks that
    // come meanwhile do not ask again.
    bool stopWarningOpen() const { return m_stopWarningOpen; }
    void stopWarningShown(bool open) { m_stopWarningOpen = open; }

private:
    bool m_awaitingStream = false;
    bool m_finishing = false;
    bool m_closing = false;
    bool m_stopWarningOpen = false;
};

#endif // MEASRUN_H
