/*
 * Keeps the status text under a mutex and mirrors its state in an atomic beside it, so other
 * threads can poll state() without locking while the GUI thread sets both.
 */
#include "executionstatus.h"

#include "sharedobjects.h"

ExecutionStatus::ExecutionStatus(QObject *parent)
    : QObject(parent), m_status(executionStatusTexts::idle), m_state(State::idle)
{
}

QString ExecutionStatus::status() const
{
    QMutexLocker locker(&m_mutex);
    return m_status;
}

void ExecutionStatus::setStatus(const QString &status)
{
    {
        QMutexLocker locker(&m_mutex);
        m_status = status;
        m_state.store(stateOf(status), std::memory_order_release);
    }
    // Emitted after the lock is released, so a directly connected slot may call status() without
    // deadlocking on the mutex.
    emit updated(status);
}

ExecutionStatus::State ExecutionStatus::stateOf(const QString &status)
{
    if (status == executionStatusTexts::idle)
        return State::idle;
    if (status == executionStatusTexts::running)
        return State::running;
    if (status == executionStatusTexts::creatingCalibrationFile)
        return State::creatingCalibrationFile;
    return State::other;
}
