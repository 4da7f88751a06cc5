/*
 * Runs one connection to the command server on its own thread. run() connects, reads the greeting
 * up to the prompt, then loops: it takes the next queued command, writes it and reads the reply
 * until it is complete. In text mode a reply ends at the prompt; in binary mode it is framed by a
 * four-byte length. Then it emits result and sleeps the command's pause. Callers fill the queue
 * from other threads under m_mutex, and shared pointers own the commands. m_cancel, set by the
 * destructor, stops the loop at its next check, and the connection is closed with "close" when the
 * loop ends.
 */
#include "cuisvrsession.h"

#include "cuisvrgui.h"
#include "cuisvrtrace.h"
#include "replyframer_p.h"

#include <QAbstractSocket>
#include <QApplication>
#include <QMessageBox>
#include <QMutexLocker>
#include <QTcpSocket>

#include <climits>
#include <exception>
#include <typeinfo>
#include <utility>

// Shared by every session that has no prompt of its own; only the pointer is kept.
QByteArray *CuiSvrSession::m_pDefaultPrompt = nullptr;

namespace {
constexpr int connectTimeoutMs = 30000;
constexpr int idleSleepMs = 50;
// A wait with nothing ready counts as an empty poll only after more than this many passes without
// data. With the default timeout of 40, a silent peer gets about 102 waits of 400 ms before the
// error.
constexpr int maxEmptyPolls = 100;
// Bound on flushing one write: a peer that stops reading cannot hold the
// session thread for ever.
constexpr int writeTimeoutMs = 5000;
// A txfile command ends with this byte instead of a line end, so its text may span lines.
constexpr char eot = 0x04;

QString tooLargeText()
{
    return CuiSvrSession::tr("Reply larger than %1 bytes").arg(CuiSvrSession::maxReplySize);
}

// Hands the framer what has arrived, as one piece, and returns it. More
// than the framer has room for is left in the socket: that much already
// shows the reply too large.
QByteArray takeFramed(QTcpSocket &socket, cuisvr::ReplyFramer &framer)
{
    // Never reads more than framer.room(), so a reply over the limit leaves its excess in the
    // socket while the framer reports TooLarge.
    const QByteArray chunk = socket.read(qMin(socket.bytesAvailable(), qint64(framer.room())));
    framer.feed(chunk);
    return chunk;
}
} // namespace

// m_timeout is in units of 10 ms (see waitMs), so 40 means 400 ms per wait. The prompt pointer is
// not owned, and m_id stays empty until SetId.
CuiSvrSession::CuiSvrSession(const QString &host, quint16 port, const QByteArray *prompt, QObject *parent)
    : QThread(parent), m_host(host), m_port(port), m_cancel(false), m_timeout(40), m_pPrompt(prompt),
      m_id(QStringLiteral(""))
{
    CUI_DBG("CuiSvrSession::CuiSvrSession(), this[%p]", static_cast<void *>(this));
    if (prompt)
        CUI_DEBUG() << "CuiSvrSession::constructor, " << this << ", prompt:" << *prompt;
    else
        CUI_DEBUG() << "CuiSvrSession::constructor, " << this;
}

CuiSvrSession::~CuiSvrSession()
{
    CUI_BLOCKF("CuiSvrSession::~CuiSvrSession(), this[%p] id[%s]", static_cast<void *>(this),
               m_id.toUtf8().constData());
    {
        CUI_BLOCK("waiting");
        // The flag is set before wait() so that run() leaves its loop. The queue is only dropped
        // after the thread has ended, so no command is taken after cancel() clears it.
        m_cancel = true;
        wait();
    }
    {
        CUI_BLOCK("canceling");
        cancel();
    }
}

// Changes the fallback for every session at once, including sessions already running.
void CuiSvrSession::SetDefaultPrompt(QByteArray *prompt)
{
    m_pDefaultPrompt = prompt;
}

void CuiSvrSession::setTimeout(int timeout)
{
    m_timeout = timeout;
}

// The session's own prompt wins over the default. With neither set, the result is null and a box
// appears only on the GUI thread. promptOrError then turns that null into an error signal.
const QByteArray *CuiSvrSession::GetPrompt() const
{
    if (m_pPrompt)
        return m_pPrompt;
    if (m_pDefaultPrompt)
        return m_pDefaultPrompt;
    CUI_BLOCK("xASSERT(m_pDefaultPrompt != nullptr || m_pPrompt != nullptr)");
    // A box may only be shown from the GUI thread; the session thread finds
    // out on its own and reports an error instead.
    if (cuisvr::onGuiThread()) {
        QMessageBox::critical(
            cuisvr::boxParent(), QStringLiteral("Assertion"),
            QStringLiteral("Assertion failed: m_pDefaultPrompt != nullptr || m_pPrompt != nullptr"),
            QMessageBox::Ok);
    }
    return nullptr;
}

void CuiSvrSession::SetId(const QString &id)
{
    CUI_BLOCKF("CuiSvrSession::SetId(), this[%p] id[%s]", static_cast<void *>(this), id.toUtf8().constData());
    m_id = id;
}

void CuiSvrSession::send(CuiSvrCmd *cmd)
{
    // Ownership passes at once: the command is deleted when the last shared pointer goes, so the
    // caller must not delete it. A null command is queued too, and serve treats it like an empty
    // queue.
    PCuiSvrCmd owned(cmd);
    CUI_BLOCKF("CuiSvrSession::send(), this[%p] cmdName[%s] cmd[%s]", static_cast<void *>(this),
               cmd ? cmd->m_name.toUtf8().constData() : "", cmd ? cmd->m_cmd.toUtf8().constData() : "");
    QMutexLocker lock(&m_mutex);
    m_queue.append(owned);
}

void CuiSvrSession::sendPrevious(CuiSvrCmd *cmd)
{
    PCuiSvrCmd owned(cmd);
    CUI_BLOCKF("CuiSvrSession::sendPrevious(), this[%p] cmdName[%s] cmd[%s]", static_cast<void *>(this),
               cmd ? cmd->m_name.toUtf8().constData() : "", cmd ? cmd->m_cmd.toUtf8().constData() : "");
    QMutexLocker lock(&m_mutex);
    // Puts the command at the front, so it runs before anything already queued.
    m_queue.prepend(owned);
}

void CuiSvrSession::sendPrevious(const QList<CuiSvrCmd *> &cmds)
{
    QList<PCuiSvrCmd> owned;
    owned.reserve(cmds.size());
    for (CuiSvrCmd *cmd : cmds)
        owned.append(PCuiSvrCmd(cmd));
    CUI_BLOCKF("CuiSvrSession::sendPrevious(), this[%p] size[%d]", static_cast<void *>(this),
               int(cmds.size()));
    QMutexLocker lock(&m_mutex);
    // The list keeps its own order ahead of the queue: [a, b] before [c] runs a, b, c.
    m_queue = owned + m_queue;
}

void CuiSvrSession::cancel()
{
    CUI_BLOCKF("CuiSvrSession::cancel(), this[%p]", static_cast<void *>(this));
    QList<PCuiSvrCmd> dropped;
    {
        QMutexLocker lock(&m_mutex);
        // Swapping empties the queue under the lock; a command the thread has already taken is not
        // affected.
        dropped.swap(m_queue);
    }
    // The commands are released here, outside the lock.
}

void CuiSvrSession::showErrorMessage(int socketError, const QString &message)
{
    CUI_BLOCKF("static CuiSvrSession::showErrorMessage(socketError[%d], message[%s])", socketError,
               message.toUtf8().constData());
    QString text;
    // Refused and host-not-found errors get fixed texts; any other error shows the message with a
    // full stop added. Without a widget application nothing is shown.
    if (socketError == QAbstractSocket::ConnectionRefusedError)
        text = tr("The connection was refused by the peer.");
    else if (socketError == QAbstractSocket::HostNotFoundError)
        text = tr("The host was not found.");
    else
        text = tr("%1.").arg(message);
    cuisvr::showOnGuiThread([text]() {
        QMessageBox::information(cuisvr::boxParent(), QCoreApplication::applicationName(), text,
                                 QMessageBox::Ok);
    });
}

int CuiSvrSession::waitMs() const
{
    const int units = m_timeout;
    // A negative wait would mean "for ever" to the socket.
    return units <= 0 ? 0 : (units > INT_MAX / 10 ? INT_MAX : units * 10);
}

void CuiSvrSession::writeAll(QTcpSocket &socket, const QByteArray &bytes)
{
    // A failed write leaves nothing to flush. The loop then ends when all bytes are out, the peer
    // disconnects or a 5 s wait fails.
    if (socket.write(bytes) < 0)
        return;
    // No event loop runs in this thread: push the bytes out now.
    socket.flush();
    while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState) {
        if (!socket.waitForBytesWritten(writeTimeoutMs))
            break;
    }
}

void CuiSvrSession::run()
{
    CUI_BLOCKF("CuiSvrSession::run(), this[%p]", static_cast<void *>(this));
    CUI_DEBUG() << m_id << "CuiSvrSession::run(), this:" << this
                << "thread-id:" << QThread::currentThreadId();
    try {
        // Created inside run(), so the socket belongs to the session thread that uses it. A throw
        // ends the thread with a log line and no signal.
        QTcpSocket socket;
        serve(socket);
    } catch (const std::exception &e) {
        CUI_ERR("exit with %s[%s]", typeid(e).name(), e.what());
        CUI_DEBUG() << m_id << e.what();
        CUI_CLOSELOG();
    } catch (...) {
        CUI_ERR("exit with unknown error");
        CUI_CLOSELOG();
    }
    CUI_DBG("exit CuiSvrSession::run()");
}

void CuiSvrSession::serve(QTcpSocket &socket)
{
    if (!connectAndGreet(socket))
        return;
    {
        CUI_BLOCK("emit connected()");
        emit connected();
    }

    CUI_DBG("start thread loop");
    while (!m_cancel) {
        CUI_BLOCK("loop");
        // The cancel check comes after the take, so a command taken during cancellation is
        // released unsent.
        PCuiSvrCmd cmd = takeNext();
        if (m_cancel) {
            CUI_DBG("quit");
            break;
        }
        // An empty queue is polled every 50 ms.
        if (!cmd) {
            CUI_BLOCK("cmd is null, sleep 50");
            msleep(idleSleepMs);
            continue;
        }

        CUI_BLOCKF("handle cmd: id[%s] name[%s] cmd[%s]", m_id.toUtf8().constData(),
                   cmd->m_name.toUtf8().constData(), cmd->m_cmd.toUtf8().constData());
        QByteArray reply;
        // A failed write or read ends the loop, and the connection is closed below.
        if (!exchange(socket, *cmd, reply))
            break;
        // After cancellation the reply that arrived is not emitted.
        if (m_cancel) {
            CUI_BLOCK("quite");
            break;
        }
        {
            CUI_BLOCK("emit result()");
            // Moved: the receiver's copy is then the only one.
            emit result(cmd, std::move(reply));
        }
        {
            // AFTER_SLEEP_DEFAULT is 20 ms; zero or a negative value skips the pause.
            const int pause = cmd->m_afterSleep;
            CUI_BLOCKF("sleep %d", pause);
            if (pause > 0)
                msleep(static_cast<unsigned long>(pause));
        }
        // Drops this thread's reference; receivers of result may still hold the command.
        cmd.reset();
        if (m_cancel)
            break;
    }
    CUI_DBG("exit loop");
    closeConnection(socket);
    CUI_DEBUG() << m_id << "socket closed.";
}

bool CuiSvrSession::connectAndGreet(QTcpSocket &socket)
{
    // Checked before connecting, since without a prompt the greeting could never end.
    if (!promptOrError())
        return false;

    CUI_DBG("connecting to %s:%d", m_host.toUtf8().constData(), int(m_port));
    socket.connectToHost(m_host, m_port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    CUI_DBG("wait for connected");
    if (!socket.waitForConnected(connectTimeoutMs)) {
        CUI_ERR("socket error: [%d][%s]", int(socket.error()), socket.errorString().toUtf8().constData());
        emit error(int(socket.error()), socket.errorString());
        return false;
    }
    CUI_DBG("connected");
    CUI_DEBUG() << m_id << "Connected, host:" << m_host << "port:" << m_port;

    CUI_DBG("read first prompt");
    QByteArray greeting;
    // Any bytes after the greeting's prompt stay in the socket, and read() takes them as the first
    // reply's start.
    if (read(socket, greeting, false))
        return true;
    CUI_ERR("socket read error");
    // read() emits its own error for a time-out or an oversized reply. Here a connection that is
    // still up is just closed, and only a dropped one adds the socket's error.
    if (socket.isOpen() && socket.state() == QAbstractSocket::ConnectedState) {
        CUI_DEBUG() << m_id << "socket close with prompt read error.[" << greeting << "]";
        CUI_DBG("socke is open. write close");
        closeConnection(socket);
        CUI_DBG("socket close");
    } else {
        CUI_DEBUG() << m_id << "socket closed when read prompot ?";
        CUI_BLOCKF("emit error(%d, %s)", int(socket.error()), socket.errorString().toUtf8().constData());
        emit error(int(socket.error()), socket.errorString());
    }
    return false;
}

PCuiSvrCmd CuiSvrSession::takeNext()
{
    CUI_BLOCK("locking");
    QMutexLocker lock(&m_mutex);
    // Null when the queue is empty; serve() then sleeps.
    return m_queue.isEmpty() ? PCuiSvrCmd() : m_queue.takeFirst();
}

bool CuiSvrSession::exchange(QTcpSocket &socket, CuiSvrCmd &cmd, QByteArray &reply)
{
    const QString text = cmd.getCmdString();
    // An empty command writes nothing and succeeds, so serve() still emits result with an empty
    // reply.
    if (text.isEmpty())
        return true;
    CUI_BLOCK("cmd is not empty");
    if (text.startsWith(QLatin1String("txfile"))) {
        CUI_BLOCK("txfile");
        // A txfile is checked locally: an EOT inside would end it early, and one with no line end
        // is refused. Either way nothing is sent, and the NG text is returned as the reply.
        if (text.contains(QChar(eot))) {
            CUI_DBG("NG:File contains EOT(0x04) char.");
            reply = QByteArrayLiteral("NG:File contains EOT(0x04) char.\n");
            return true;
        }
        if (!text.contains(QLatin1Char('\n'))) {
            CUI_DBG("NG:Command does not contain newline charactor[\\n].");
            reply = QByteArrayLiteral("NG:Command does not contain newline charactor[\\n].\n");
            return true;
        }
        CUI_BLOCK("write");
        // toLatin1 turns characters outside Latin-1 into '?'.
        writeAll(socket, text.toLatin1() + eot);
    } else {
        CUI_BLOCK("write");
        writeAll(socket, text.toLatin1() + '\n');
    }

    CUI_BLOCK("receive response");
    // Binary commands store the text after the payload in m_exInfo; text commands keep m_exInfo
    // unchanged.
    if (!cmd.m_binary)
        return read(socket, reply, cmd.m_progress);
    QString trailer;
    if (!readBinary(socket, reply, trailer))
        return false;
    cmd.m_exInfo = std::move(trailer);
    return true;
}

void CuiSvrSession::closeConnection(QTcpSocket &socket)
{
    if (socket.isOpen() && socket.state() == QAbstractSocket::ConnectedState) {
        CUI_BLOCK("close socket");
        // The word "close" is sent with no line end before the socket is closed.
        writeAll(socket, QByteArrayLiteral("close"));
        socket.close();
    }
}

bool CuiSvrSession::read(QTcpSocket &socket, QByteArray &reply, bool progress)
{
    CUI_BLOCKF("CuiSvrSession::read(), this[%p]", static_cast<void *>(this));
    // On every failure the reply is left empty.
    reply.clear();
    if (m_cancel)
        return false;
    const QByteArray *prompt = promptOrError();
    if (!prompt)
        return false;
    cuisvr::ReplyFramer framer(cuisvr::ReplyFramer::Mode::Text, *prompt);
    int emptyPolls = 0;
    QByteArray chunk;
    for (;;) {
        CUI_DBG("    waitForReadyRead");
        // Bytes that came after the last reply had ended are this reply's
        // start; the socket would only report bytes that arrive after them.
        const bool ready = socket.bytesAvailable() > 0 || socket.waitForReadyRead(waitMs());
        if (emptyPolls > maxEmptyPolls && !ready) {
            emit error(int(socket.error()), socket.errorString());
            return false;
        }
        CUI_DBG("    readAll()");
        chunk = takeFramed(socket, framer);
        CUI_DBG("      --> %d", int(chunk.size()));
        // Counts every pass and resets after any data, so only an unbroken run of silent waits
        // hits maxEmptyPolls.
        ++emptyPolls;
        if (framer.state() == cuisvr::ReplyFramer::State::TooLarge) {
            CUI_ERR("reply too large");
            emit error(int(QAbstractSocket::UnknownSocketError), tooLargeText());
            return false;
        }
        if (framer.state() == cuisvr::ReplyFramer::State::Complete)
            break;
        if (!chunk.isEmpty()) {
            if (progress) {
                CUI_BLOCK("    emit");
                // With progress on, each incomplete chunk is emitted as it arrives.
                emit read(chunk);
            }
            emptyPolls = 0;
        }
        if (m_cancel)
            return false;
    }
    const qsizetype promptSize = prompt->size();
    // The chunk that completed the reply is emitted without the prompt's length. Example: a
    // 10-byte chunk with a 2-byte prompt emits its first 8 bytes.
    if (progress && chunk.size() > promptSize) {
        CUI_BLOCK("    emit");
        emit read(chunk.left(chunk.size() - promptSize));
    }
    QString none;
    // Text replies have no trailer, so the trailer is discarded.
    reply = framer.takeReply(none);
    return true;
}

bool CuiSvrSession::readBinary(QTcpSocket &socket, QByteArray &payload, QString &trailer)
{
    CUI_BLOCKF("CuiSvrSession::readBinary(), this[%p]", static_cast<void *>(this));
    payload.clear();
    trailer = QString();
    if (m_cancel)
        return false;
    const QByteArray *prompt = promptOrError();
    if (!prompt)
        return false;
    cuisvr::ReplyFramer framer(cuisvr::ReplyFramer::Mode::Binary, *prompt);
    int emptyPolls = 0;
    for (;;) {
        // Before the length is read, the loop waits until four bytes are there; after that, any
        // byte will do.
        const qint64 enough = framer.lengthRead() ? 1 : 4;
        const bool ready = socket.bytesAvailable() >= enough || socket.waitForReadyRead(waitMs());
        if (!ready && emptyPolls > maxEmptyPolls) {
            emit error(int(socket.error()), socket.errorString());
            return false;
        }
        // The four length bytes are read apart, so takeFramed never mixes them with the payload.
        if (!framer.lengthRead()) {
            // The length is taken on its own; what came with it waits for
            // the next pass.
            if (socket.bytesAvailable() > 3) {
                char raw[4];
                if (socket.read(raw, 4) != 4) {
                    emit error(int(socket.error()), socket.errorString());
                    return false;
                }
                framer.feed(raw, 4);
                if (framer.state() == cuisvr::ReplyFramer::State::TooLarge) {
                    CUI_ERR("binary reply too large: %d", int(framer.announcedLength()));
                    emit error(int(QAbstractSocket::UnknownSocketError), tooLargeText());
                    return false;
                }
            } else {
                // Only passes with fewer than four bytes count as empty while the length is still
                // awaited.
                ++emptyPolls;
            }
            if (m_cancel)
                return false;
            continue;
        }
        // An empty read counts toward the limit; unlike read(), the count is never reset by data.
        if (takeFramed(socket, framer).isEmpty())
            ++emptyPolls;
        if (framer.state() == cuisvr::ReplyFramer::State::TooLarge) {
            CUI_ERR("binary reply too large");
            emit error(int(QAbstractSocket::UnknownSocketError), tooLargeText());
            return false;
        }
        if (framer.state() == cuisvr::ReplyFramer::State::Complete)
            break;
        if (m_cancel)
            return false;
    }
    // The framer gives the payload and fills the trailer that exchange stores in m_exInfo.
    payload = framer.takeReply(trailer);
    return true;
}

const QByteArray *CuiSvrSession::promptOrError()
{
    const QByteArray *prompt = GetPrompt();
    // An empty prompt is refused like a missing one, because it could never mark a reply's end.
    if (prompt && !prompt->isEmpty())
        return prompt;
    // Without a prompt no greeting or reply could ever end.
    CUI_ERR("no prompt");
    emit error(int(QAbstractSocket::UnknownSocketError), tr("No prompt is set for the session"));
    return nullptr;
}
