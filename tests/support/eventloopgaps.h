#ifndef EVENTLOOPGAPS_H
#define EVENTLOOPGAPS_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// How long the GUI thread's event loop goes without turning: a timer of that
// thread ticks every few milliseconds and the longest time between two
// ticks is kept (nested loops of modal boxes tick too). A call that blocks
// the thread shows as a gap of its length, however busy the machine is
// otherwise, since no work is timed, only the absence of ticks.
class EventLoopGaps : public QObject
{
public:
    explicit EventLoopGaps(int intervalMs = 20)
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longestMs = qMax(m_longestMs, m_clock.restart());
        });
        m_timer.start(intervalMs);
    }

    // Including the time since the last tick.
    qint64 longestMs() const { return qMax(m_longestMs, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longestMs = 0;
};

// For a test that a call does not block the GUI thread while the digitizer
// leaves its three tries unanswered: each try lasts the protocol's own 4 s,
// so a blocking call stands the loop still for 12 s, twice the limit, while
// a loaded machine (sanitizers, parallel builds) has been seen to stall the
// loop by itself for close to 3 s.
constexpr int unansweredTrySeconds = 4;
constexpr qint64 standStillLimitMs = 6000;

#endif // EVENTLOOPGAPS_H
