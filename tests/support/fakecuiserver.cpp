/*
 * Serves scripted replies over loopback TCP. onNewConnection() adopts each socket, sends the
 * greeting and wires it up. onReadyRead() adds incoming bytes to that socket's pending buffer,
 * splits off complete requests and passes each to answer(). answer() tries, in order, a fixed
 * reply for the exact request, the directory tree, the next script entry and finally the default
 * echo. sendChunks() writes either at once or on single-shot timers, guarding against sockets
 * deleted after a disconnect. The wait helpers run the calling thread's event loop, which is how
 * the server's own slots get to run while a test waits.
 */
#include "fakecuiserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>

FakeCuiServer::FakeCuiServer(const QByteArray &prompt, QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_prompt(prompt)
{
    // The default greeting already ends with the prompt; setGreeting() replaces the whole list.
    m_greeting = { defaultGreeting(prompt) };
    connect(m_server, &QTcpServer::newConnection, this, &FakeCuiServer::onNewConnection);
}

FakeCuiServer::~FakeCuiServer()
{
    close();
}

bool FakeCuiServer::listen()
{
    // Port 0 lets the system choose a free port, which port() reports afterwards.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 FakeCuiServer::port() const
{
    return m_server->serverPort();
}

void FakeCuiServer::close()
{
    m_server->close();
    // Sockets already deleted appear as null QPointers and are skipped; the rest are aborted at
    // once.
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_sockets)) {
        if (socket)
            socket->abort();
    }
}

int FakeCuiServer::openConnections() const
{
    int open = 0;
    for (const QPointer<QTcpSocket> &socket : m_sockets) {
        // Only live, connected sockets count: a deleted socket stays in the list as a null entry.
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    }
    return open;
}

void FakeCuiServer::setGreeting(const QList<QByteArray> &chunks, int gapMs)
{
    m_greeting = chunks;
    m_greetingGap = gapMs;
}

QByteArray FakeCuiServer::binaryFrame(qint32 length, const QByteArray &payload, const QByteArray &trailer,
                                      const QByteArray &prompt)
{
    QByteArray frame(4, '\0');
    // The length field is written as given, so a test can announce a length that differs from the
    // payload size.
    qToLittleEndian<qint32>(length, frame.data());
    return frame + payload + trailer + prompt;
}

QByteArray FakeCuiServer::defaultGreeting(const QByteArray &prompt)
{
    return QByteArrayLiteral("fake command server\n") + prompt;
}

QByteArray FakeCuiServer::defaultAnswer(const QByteArray &request, const QByteArray &prompt)
{
    return QByteArrayLiteral("OK:") + request + '\n' + prompt;
}

QByteArray FakeCuiServer::doubles(const QList<double> &values)
{
    QByteArray bytes(values.size() * 8, '\0');
    for (qsizetype i = 0; i < values.size(); ++i)
        qToLittleEndian<double>(values[i], bytes.data() + i * 8);
    return bytes;
}

void FakeCuiServer::addTextReply(const QByteArray &text)
{
    // Text replies get the prompt appended; raw replies are sent exactly as given.
    m_script.append(Reply { { text + m_prompt }, 0, false });
}

void FakeCuiServer::addBinaryReply(qint32 length, const QByteArray &payload, const QByteArray &trailer)
{
    m_script.append(Reply { { binaryFrame(length, payload, trailer, m_prompt) }, 0, false });
}

void FakeCuiServer::addRawReply(const QList<QByteArray> &chunks, int gapMs, bool closeAfter)
{
    m_script.append(Reply { chunks, gapMs, closeAfter });
}

void FakeCuiServer::addSilence()
{
    // An empty Reply sends nothing and keeps the connection open, so that request goes unanswered.
    m_script.append(Reply {});
}

void FakeCuiServer::addClose()
{
    m_script.append(Reply { {}, 0, true });
}

void FakeCuiServer::setReplyFor(const QByteArray &request, const QByteArray &text)
{
    m_fixed.insert(request, text);
}

void FakeCuiServer::setBinaryReplyFor(const QByteArray &request, const QByteArray &payload,
                                      const QByteArray &trailer)
{
    // The frame is built without the prompt, because answer() sends the prompt as a second write.
    m_fixed.insert(request, binaryFrame(qint32(payload.size()), payload, trailer, QByteArray()));
}

void FakeCuiServer::setDirectoryTree(const QByteArray &workingDir,
                                     const QHash<QByteArray, QList<QByteArray>> &dirs)
{
    m_hasTree = true;
    m_workingDir = workingDir;
    m_dirs = dirs;
}

void FakeCuiServer::push(const QByteArray &bytes)
{
    // Searches from the end for the newest socket that still exists; with none, nothing is sent.
    for (qsizetype i = m_sockets.size() - 1; i >= 0; --i) {
        if (m_sockets.at(i)) {
            sendChunks(m_sockets.at(i), { bytes }, 0, false);
            return;
        }
    }
}

bool FakeCuiServer::treeAnswer(const QByteArray &request, QByteArray &reply) const
{
    if (!m_hasTree)
        return false;
    if (request == "pwd") {
        reply = "OK:\n" + m_workingDir + '\n';
        return true;
    }
    const QByteArray head = "ls-F \"";
    // The size check rejects the bare ls-F " whose only quote is the opening one.
    if (!request.startsWith(head) || !request.endsWith('"') || request.size() < head.size() + 1)
        return false;
    const QByteArray quoted = request.mid(head.size(), request.size() - head.size() - 1);
    QByteArray dir;
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        char ch = quoted.at(i);
        // A backslash takes the next byte literally, so \" gives a quote; a lone backslash at the
        // end is kept as it is.
        if (ch == '\\' && i + 1 < quoted.size())
            ch = quoted.at(++i);
        else if (ch == '"') {
            reply = "NG:Bad argument\n"; // an unescaped quote ended the argument early
            return true;
        }
        dir += ch;
    }
    // Looks up the unescaped name, exactly as it was keyed in setDirectoryTree().
    const auto it = m_dirs.constFind(dir);
    if (it == m_dirs.constEnd()) {
        reply = "NG:No such directory\n";
        return true;
    }
    reply = "OK:\n";
    for (const QByteArray &entry : it.value())
        reply += entry + '\n';
    return true;
}

bool FakeCuiServer::waitForReceived(const QByteArray &bytes, int timeoutMs, bool anywhere)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // The check runs before the deadline test, so a timeout of 0 still sees bytes already
        // received.
        if (anywhere ? m_received.contains(bytes) : m_received.endsWith(bytes))
            return true;
        if (deadline.hasExpired())
            return false;
        // Handles events for up to 10 ms, then sleeps 1 ms to keep the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

bool FakeCuiServer::waitForRequests(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_requests.size() < count) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void FakeCuiServer::onNewConnection()
{
    // Loops because one newConnection signal can stand for several queued connections.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_connectionCount;
        m_sockets.append(socket);
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        // A socket deletes itself once disconnected, and the destroyed handler then drops its
        // partial request, so m_pending keeps no dangling key.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket]() { m_pending.remove(socket); });
        sendChunks(socket, m_greeting, m_greetingGap, false);
    }
}

void FakeCuiServer::onReadyRead(QTcpSocket *socket)
{
    const QByteArray bytes = socket->readAll();
    if (bytes.isEmpty())
        return;
    // Every byte from every connection is kept, in arrival order.
    m_received += bytes;
    QByteArray pending = m_pending.value(socket) + bytes;
    for (;;) {
        int end;
        const QByteArray txfile = QByteArrayLiteral("txfile");
        // A txfile request carries line feeds in its body and ends at EOT (0x04). While the buffer
        // is still a prefix of "txfile", such as "tx", it cannot be classified yet and waits for
        // more.
        if (pending.startsWith(txfile))
            end = pending.indexOf('\x04');
        else if (txfile.startsWith(pending))
            end = -1; // too short to tell yet
        else
            end = pending.indexOf('\n');
        if (end < 0)
            break;
        // The request keeps its terminator here; answer() strips it.
        const QByteArray request = pending.left(end + 1);
        pending.remove(0, end + 1);
        m_requests.append(request);
        emit requestReceived(request);
        answer(socket, request);
    }
    // Leftovers of a socket that stopped being connected, for example after a close reply, are not
    // stored.
    if (socket->state() == QAbstractSocket::ConnectedState)
        m_pending.insert(socket, pending);
}

void FakeCuiServer::answer(QTcpSocket *socket, const QByteArray &request)
{
    // Drops the last byte (the line feed or EOT) so the bare request can be matched.
    const QByteArray bare = request.left(request.size() - 1);
    const auto fixed = m_fixed.constFind(bare);
    if (fixed != m_fixed.constEnd()) {
        // Two writes at once rather than one joined copy of a large frame.
        sendChunks(socket, { fixed.value(), m_prompt }, 0, false);
        return;
    }
    QByteArray treeReply;
    if (treeAnswer(bare, treeReply)) {
        sendChunks(socket, { treeReply + m_prompt }, 0, false);
        return;
    }
    // Fixed answers stay and answer every repeat, whereas each script entry is used once.
    if (!m_script.isEmpty()) {
        const Reply reply = m_script.takeFirst();
        sendChunks(socket, reply.chunks, reply.gapMs, reply.close);
        return;
    }
    sendChunks(socket, { defaultAnswer(bare, m_prompt) }, 0, false);
}

void FakeCuiServer::sendChunks(QTcpSocket *socket, const QList<QByteArray> &chunks, int gapMs,
                               bool closeAfter)
{
    // The guard lets delayed writes skip a socket that was deleted in the meantime.
    QPointer<QTcpSocket> guard(socket);
    if (gapMs <= 0) {
        for (const QByteArray &chunk : chunks) {
            socket->write(chunk);
            socket->flush();
        }
        if (closeAfter)
            socket->disconnectFromHost();
        return;
    }
    // Spread the chunks out in time so the peer reads them separately.
    for (int i = 0; i < chunks.size(); ++i) {
        const QByteArray chunk = chunks.at(i);
        const bool last = i == chunks.size() - 1;
        // Chunk i is sent i × gapMs later: three chunks at 50 ms go out at 0, 50 and 100 ms. The
        // close follows the last chunk.
        QTimer::singleShot(gapMs * i, this, [guard, chunk, last, closeAfter]() {
            if (!guard)
                return;
            guard->write(chunk);
            guard->flush();
            if (last && closeAfter)
                guard->disconnectFromHost();
        });
    }
    // With no chunks no timer fires, so a close-only reply disconnects at once.
    if (chunks.isEmpty() && closeAfter)
        socket->disconnectFromHost();
}
