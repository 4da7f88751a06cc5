#include "qtcpthread.h"

#include "sharedobjects.h"

#include <QMutexLocker>
#include <QTcpSocket>

QTcpThread::QTcpThread(const QString &host, quint16 port, QObject *parent)
    : QThread(parent), host(host), port(port)
{
    // The context object lives in the GUI thread, so texts emitted by the
    // reader are shown from there.
    connect(this, &QTcpThread::statusBarText, this, &SharedObjects::setStatusBarText);
}

QTcpThread::~QTcpThread()
{
    if (isRunning())
        stop();
    delete socket;
    socket = nullptr;
}

void QTcpThread::stop()
{
    stopRequested = true;
    while (!wait(pollMs)) { }
}

void QTcpThread::connectionClosedByServer()
{
    // The reader's own wait or read fails on the closed socket right after
    // the socket reported the close, and the reader ends with the socket's
    // text, once. Reading the socket from here would race with that thread.
    QMutexLocker locker(&m_mutex);
    if (stopRequested || !socket)
        return;
}

void QTcpThread::failWith(const QString &text)
{
    QMutexLocker locker(&m_mutex);
    errorText = text;
    stopRequested = true;
}

QString QTcpThread::socketErrorText() const
{
    return QStringLiteral("%1:%2 ").arg(host).arg(port) + socket->errorString();
}

void QTcpThread::run()
{
    blockFree = true;
    block.resize(blockSize);
    auto *s = new QTcpSocket;
    connect(s, &QTcpSocket::disconnected, this, &QTcpThread::connectionClosedByServer);
    s->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    s->setReadBufferSize(readBufferBlocks * blockSize);
    {
        QMutexLocker locker(&m_mutex);
        socket = s;
    }

    if (connectWithRetries())
        readBlocks();

    {
        QMutexLocker locker(&m_mutex);
        socket = nullptr;
        stopRequested = true;
    }
    s->disconnect(this);
    s->abort();
    delete s;
    if (!errorText.isEmpty())
        emit err(errorText);
    emit disconnected();
}

bool QTcpThread::connectWithRetries()
{
    const auto aborted = [this] {
        QMutexLocker locker(&m_mutex);
        if (errorText.isEmpty())
            errorText = QStringLiteral("Aborted");
        return false;
    };
    if (stopRequested)
        return aborted();

    bool firstSeries = true;
    int tries = 0;
    for (;;) {
        socket->connectToHost(host, port, QIODevice::ReadOnly, QAbstractSocket::AnyIPProtocol);
        ++m_connectTries;
        if (socket->waitForConnected(timing.connectTimeoutMs)) {
            if (stopRequested)
                return aborted();
            emit sockConnected();
            return true;
        }
        const QAbstractSocket::SocketError error = socket->error();
        const QString failure = socketErrorText();
        socket->abort();
        if (tries < triesPerSeries - 1) {
            ++tries;
        } else if (error == QAbstractSocket::UnknownSocketError) {
            failWith(errorText.isEmpty() ? QStringLiteral("%1:%2 Connection timed out").arg(host).arg(port)
                                         : errorText);
            return false;
        } else if (error == QAbstractSocket::SocketTimeoutError && firstSeries) {
            emit statusBarText(statusBarMessages::connectionTimedOut);
            // The owner resets the digitizer's network stack before this returns.
            emit sockConnectionTimedOut();
            // The pause is cut short by a stop, so the owner never waits
            // long for a reader that is giving up anyway.
            for (int waited = 0; waited < timing.pauseBetweenSeriesMs && !stopRequested; waited += pollMs)
                QThread::msleep(qMin(pollMs, timing.pauseBetweenSeriesMs - waited));
            firstSeries = false;
            tries = 0;
        } else {
            failWith(failure);
            return false;
        }
        if (stopRequested)
            return aborted();
    }
}

bool QTcpThread::waitForFreeBlock()
{
    while (!blockFree) {
        if (stopRequested)
            return false;
        QThread::msleep(pollMs);
    }
    return !stopRequested;
}

void QTcpThread::readBlocks()
{
    const auto timedOut = [this] {
        return socket->state() == QAbstractSocket::ConnectedState
            && socket->error() == QAbstractSocket::SocketTimeoutError;
    };
    BlockFramer framer(block);
    while (!stopRequested) {
        if (!waitForFreeBlock())
            return;
        // Whole blocks already buffered are taken before any wait.
        if (socket->bytesAvailable() <= 0 && !socket->waitForReadyRead(readTimeoutMs)) {
            if (timedOut())
                continue;
            failWith(socketErrorText());
            return;
        }
        const qint64 got = socket->read(framer.writePosition(), framer.room());
        if (got < 0 || (got == 0 && !timedOut())) {
            failWith(socketErrorText());
            return;
        }
        if (got == 0)
            continue;
        const BlockFramer::Step step = framer.append(int(got));
        if (step == BlockFramer::Step::BadStartPattern) {
            failWith(BlockFramer::startPatternErrorText());
            return;
        }
        if (stopRequested)
            return;
        if (step != BlockFramer::Step::BlockComplete)
            continue;
        blockFree = false;
        emit received(&block);
    }
}
