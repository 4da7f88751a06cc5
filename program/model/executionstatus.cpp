#include "executionstatus.h"

#include "sharedobjects.h"

ExecutionStatus::ExecutionStatus(QObject *parent) : QObject(parent), m_status(executionStatusTexts::idle) { }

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
    }
    emit updated(status);
}
