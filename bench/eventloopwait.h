#ifndef EVENTLOOPWAIT_H
#define EVENTLOOPWAIT_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

// Turns the event loop until done() or the time is up; false on time-out.
template<typename Done> bool waitFor(Done done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

#endif // EVENTLOOPWAIT_H
