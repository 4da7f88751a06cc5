#include "delaycall.h"

#include <QMutex>
#include <QTimer>

#include <algorithm>

// Never freed: a delayed call may still run while statics are torn down.
QMutex *DelayCall::_mutex = new QMutex;

DelayCall::DelayCall(std::function<void()> func, int delay, QObject *context)
    : m_func(std::move(func)), m_context(context), m_timer(new QTimer(this))
{
    if (m_context)
        connect(m_context, &QObject::destroyed, this, &DelayCall::onDestroyed);
    connect(m_timer, &QTimer::timeout, this, &DelayCall::onTimeout);
    m_timer->setSingleShot(true);
    // A negative interval would leave the timer stopped and the call pending
    // for ever.
    m_timer->start(std::max(0, delay));
}

DelayCall::~DelayCall() = default;

void DelayCall::onDestroyed(QObject *obj)
{
    Q_UNUSED(obj);
    // The callable is destroyed only after the lock is released: what it owns
    // may be another call's guard.
    std::function<void()> dropped;
    {
        QMutexLocker locker(_mutex);
        dropped.swap(m_func);
        m_context = nullptr;
    }
    m_timer->stop();
    deleteLater();
}

void DelayCall::onTimeout()
{
    std::function<void()> func;
    {
        QMutexLocker locker(_mutex);
        func.swap(m_func);
    }
    // Called without the lock: the function may destroy other calls' guards,
    // whose cancellation takes the same lock.
    if (func)
        func();
    deleteLater();
}

void delay_call(std::function<void()> func, int delay, QObject *context)
{
    new DelayCall(std::move(func), delay, context);
}
