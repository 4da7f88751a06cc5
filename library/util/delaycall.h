#ifndef DELAYCALL_H
#define DELAYCALL_H

#include "vossigglobal.h"

#include <QObject>

#include <functional>

class QMutex;
class QTimer;

// Runs a function once after a delay unless the guard object is destroyed
// first; deletes itself afterwards either way.
class VOSSIG_EXPORT DelayCall : public QObject
{
    Q_OBJECT
public:
    DelayCall(std::function<void()> func, int delay, QObject *context);
    ~DelayCall() override;

    static QMutex *_mutex;

private slots:
    void onDestroyed(QObject *obj);
    void onTimeout();

private:
    std::function<void()> m_func;
    QObject *m_context;
    QTimer *m_timer;
};

VOSSIG_EXPORT void delay_call(std::function<void()> func, int delay, QObject *context);

#endif // DELAYCALL_H
