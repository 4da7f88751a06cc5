#ifndef QTCPTHREAD_H
#define QTCPTHREAD_H

#include "blockframer.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

class QTcpSocket;

// Reader of the digitizer's event stream. One instance per acquisition: it
// connects (with a fixed retry schedule), cuts the stream into fixed-size
// blocks, checks each block's start pattern and hands every complete block
// to its owner through `received`, which must be connected directly: the
// owner's whole per-block work runs in this thread before the next block is
// read into the same buffer.
class QTcpThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int blockSize = BlockFramer::blockSize;
    static constexpr int triesPerSeries = 11;
    static constexpr int connectTimeoutMs = 1000;
    static constexpr int readTimeoutMs = 1000;
    static constexpr int pollMs = 100;
    static constexpr int pauseBetweenSeriesS = 10;
    // Bytes the socket may hold before the reader takes them; beyond that
    // the sender is held back by TCP instead of memory growing here.
    static constexpr qint64 readBufferBlocks = 16;

    // How long one connection try and the pause between the two series of
    // tries last: the values above, unless a test sets shorter ones before
    // start() to run the whole schedule in a moment.
    struct Timing
    {
        int connectTimeoutMs = QTcpThread::connectTimeoutMs;
        int pauseBetweenSeriesMs = QTcpThread::pauseBetweenSeriesS * 1000;
    };

    QTcpThread(const QString &host, quint16 port, QObject *parent);
    ~QTcpThread() override;

    // Asks the reader to end and returns once its thread has ended.
    void stop();
    // Connection tries made so far, over both series.
    int connectTries() const { return m_connectTries; }

    QString errorText;
    QString host;
    quint16 port = 0;
    QTcpSocket *socket = nullptr;
    QByteArray block;
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> blockFree { true };
    Timing timing;

signals:
    void received(QByteArray *bytes);
    void sockConnected();
    void disconnected();
    void err(QString message);
    void sockConnectionTimedOut();
    void statusBarText(QString text);

public slots:
    void connectionClosedByServer();

protected:
    void run() override;

private:
    enum class Next { Read, Fail, Stop };

    // Connecting; true once connected and not asked to stop.
    bool connectWithRetries();
    void readBlocks();
    // The error end: text, stop flag; under the lock the slot takes too.
    void failWith(const QString &text);
    QString socketErrorText() const;
    // Waits while the receiver still holds the block; false on a stop.
    bool waitForFreeBlock();

    QMutex m_mutex;
    std::atomic<int> m_connectTries { 0 };
};

#endif // QTCPTHREAD_H
