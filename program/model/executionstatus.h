#ifndef EXECUTIONSTATUS_H
#define EXECUTIONSTATUS_H

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

// What the program is doing ("Idle", "Running", "Creating Calibration File").
// Set in the GUI thread; the event-stream reader asks it for every block.
// The text is what the user sees and is guarded; code that only needs to know
// what is going on asks state(), a lock-free copy kept beside the text, so no
// caller compares texts and the reader never waits for the GUI thread.
class ExecutionStatus : public QObject
{
    Q_OBJECT
public:
    // other: a text that is none of the three known ones.
    enum class State { idle, running, creatingCalibrationFile, other };
    Q_ENUM(State)

    explicit ExecutionStatus(QObject *parent = nullptr);

    QString status() const;
    // Emits updated on every call, also when the text is unchanged.
    void setStatus(const QString &status);

    State state() const noexcept { return m_state.load(std::memory_order_acquire); }
    bool isIdle() const noexcept { return state() == State::idle; }
    bool isRunning() const noexcept { return state() == State::running; }
    bool isCreatingCalibrationFile() const noexcept { return state() == State::creatingCalibrationFile; }

    // The state a status text stands for; slots handed the text by updated()
    // ask this instead of comparing it.
    static State stateOf(const QString &status);

signals:
    void updated(QString status);

private:
    mutable QMutex m_mutex;
    QString m_status;
    std::atomic<State> m_state;
};

#endif // EXECUTIONSTATUS_H
