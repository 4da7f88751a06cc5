#ifndef BUSYPOOL_H
#define BUSYPOOL_H

#include <QSemaphore>
#include <QThreadPool>

// Keeps every thread of the global pool busy while it lives. A task started
// meanwhile waits in the pool's queue, and the thread that waits for it (a
// form blocked in waitForFinished) runs it itself: the task's signals then
// reach their receivers at once, on that thread, while the task runs.
// Nothing may be painted meanwhile: the raster paint engine draws with the
// global pool's threads too, and would wait for them for ever.
class BusyPool
{
public:
    BusyPool() : m_pool(QThreadPool::globalInstance()), m_count(m_pool->maxThreadCount())
    {
        for (int i = 0; i < m_count; ++i) {
            m_pool->start([this] {
                m_started.release();
                m_release.acquire();
            });
        }
        m_ready = m_started.tryAcquire(m_count, 60000);
    }
    ~BusyPool()
    {
        m_release.release(m_count);
        m_pool->waitForDone(60000);
    }
    BusyPool(const BusyPool &) = delete;
    BusyPool &operator=(const BusyPool &) = delete;

    // Whether every thread took its task within a minute.
    bool isReady() const { return m_ready; }

private:
    QThreadPool *m_pool;
    int m_count;
    QSemaphore m_started;
    QSemaphore m_release;
    bool m_ready = false;
};

#endif // BUSYPOOL_H
