/*
 * Controls one command server, either a local process it starts or a remote host and port,
 * together with the sessions that carry commands to it. For a local server, Run starts the
 * process, and its stdout goes through TakePortAnnouncement until a "UI port:" line gives the
 * port; then the address becomes localhost and the status SERVER_CONNECTED. A remote server
 * reaches that status with its first reply. SendCmd keeps one session per id in m_sessions and
 * passes its replies and errors to onReply and onError, which move the status. Shutdown removes
 * every session and stops the process, whose finished signal brings the status back to IDLE, while
 * a generation counter keeps late reports of removed sessions from changing the status.
 */
#include "cuisvr.h"

#include "cuisvrgui.h"
#include "cuisvrsession.h"
#include "cuisvrtrace.h"
#include "sysmsg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QMutexLocker>
#include <QTimer>

namespace {
// Upper bounds: 30 s for a server to start, 1 s to flush "exit" into its pipe, 5 s after a kill,
// and 64 KiB of unfinished stdout.
constexpr int processStartTimeoutMs = 30000;
constexpr int pipeFlushTimeoutMs = 1000;
constexpr int killWaitMs = 5000;
constexpr qsizetype maxPendingOutput = 64 * 1024;

const char *boolText(bool b)
{
    return b ? "true" : "false";
}
} // namespace

// The prompt pointer is kept and handed to every session made later. Registering PCuiSvrCmd lets
// queued session reports carry it.
CuiSvr::CuiSvr(const QByteArray *prompt, QObject *parent)
    : QObject(parent), m_pPrompt(prompt), m_remotePort(0), m_port(0), m_pProcess(nullptr), m_bLocal(true),
      m_status(IDLE)
{
    CUI_DBG("CuiSvr::CuiSvr()");
    qRegisterMetaType<PCuiSvrCmd>("PCuiSvrCmd");
}

// Unlike StopProcess, which leaves a process to end on its own, the destructor stops each process
// synchronously. Connections to this object are cut first, the tracked server is told to exit, and
// each process is then waited for, killed if needed, and deleted at once. Stopping entries whose
// process is already deleted are null and are skipped.
CuiSvr::~CuiSvr()
{
    CUI_BLOCK("~CuiSvr");
    if (m_pProcess) {
        CUI_DEBUG() << "ERROR:Disconnect Server Before delete.";
        CUI_BLOCK("local server deleting");
        QProcess *process = m_pProcess;
        m_pProcess = nullptr;
        disconnect(process, nullptr, this, nullptr);
        if (process->state() != QProcess::NotRunning) {
            process->write("exit");
            process->waitForBytesWritten(pipeFlushTimeoutMs);
        }
        FinishProcess(process, processStopTimeoutMs);
        delete process;
    }
    for (const QPointer<QProcess> &stopping : std::as_const(m_stoppingProcesses)) {
        if (!stopping)
            continue;
        disconnect(stopping, nullptr, this, nullptr);
        FinishProcess(stopping, processStopTimeoutMs);
        delete stopping.data();
    }
}

// Waits for a process told to exit; kills it only when the time is up.
void CuiSvr::FinishProcess(QProcess *process, int timeoutMs)
{
    if (process->state() == QProcess::NotRunning)
        return;
    if (!process->waitForFinished(timeoutMs)) {
        process->kill();
        process->waitForFinished(killWaitMs);
    }
}

void CuiSvr::SetLocal(bool bLocal)
{
    CUI_BLOCK("SetLocal");
    m_bLocal = bLocal;
}

void CuiSvr::SetProcessPath(const QString &path)
{
    CUI_BLOCK("SetProcessPath");
    m_processPath = path;
}

// The address text changes at once, so host "server" with port 7000 gives "server:7000". Sessions,
// however, use m_host and m_port, which take these values only when Run goes remote.
void CuiSvr::SetRemoteHost(const QString &host, quint16 port)
{
    CUI_BLOCKF("CuiSvr::SetRemoteHost(host[%s], port[%d])", host.toUtf8().constData(), int(port));
    QMutexLocker lock(&m_mutex);
    m_remoteHost = host;
    m_remotePort = port;
    m_serverAddress = host + QLatin1Char(':') + QString::number(port);
}

void CuiSvr::GetRemoteHost(QString &host, quint16 &port) const
{
    CUI_BLOCK("GetRemoteHost");
    host = m_remoteHost;
    port = m_remotePort;
}

// Only the text before the first space is taken as the program. Its folder is kept and a native
// separator is appended, so "/opt/server/bin/cuisvr --port 0" gives "/opt/server/bin/".
QString CuiSvr::LocalWorkingDirectory(const QString &processPath)
{
    const QString first = processPath.split(QLatin1Char(' ')).first();
    const QString dir = QFileInfo(QDir::fromNativeSeparators(first)).path();
    return QDir::toNativeSeparators(dir) + QDir::separator();
}

bool CuiSvr::IsSingleLine(const QString &text)
{
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))
        && !text.contains(QChar(0x04));
}

bool CuiSvr::Run(const QString *processPath)
{
    CUI_BLOCK("Run");
    QMutexLocker lock(&m_mutex);
    bool local;
    // Without a path, the stored one is reused, and the server is local only when that path is set
    // and local mode is on. A given path is stored only in local mode.
    if (!processPath) {
        local = !m_processPath.isEmpty() && m_bLocal;
    } else {
        local = m_bLocal;
        if (local)
            m_processPath = *processPath;
    }
    CUI_DEBUG() << "CuiSvr::Run processPath:" << m_processPath;

    // The remote host and port become the session address, and the stat command creates the
    // "control" session. The status turns SERVER_CONNECTED only when onReply gets the first reply,
    // so returning true here does not mean connected.
    if (!local) {
        m_port = m_remotePort;
        m_host = m_remoteHost;
        m_serverAddress = m_host + QLatin1Char(':') + QString::number(m_port);
        SendCmd(QStringLiteral("control"), QStringLiteral("statCmd"), QStringLiteral("stat"), false);
        return true;
    }

    // The controller tracks one server: an earlier process object is told to
    // exit (if it still runs) and released once it has ended.
    if (m_pProcess) {
        QProcess *previous = m_pProcess;
        m_pProcess = nullptr;
        disconnect(previous, nullptr, this, nullptr);
        StopProcess(previous);
    }
    // A server still stopping from an earlier Shutdown must not report its
    // end as the end of the new one.
    for (const QPointer<QProcess> &stopping : std::as_const(m_stoppingProcesses)) {
        if (stopping)
            disconnect(stopping, nullptr, this, nullptr);
    }

    m_pProcess = new QProcess();
    // Unfinished stdout from an earlier server is dropped, so it cannot join the new server's
    // first line.
    m_stdoutPending.clear();
    const QString workingDir = LocalWorkingDirectory(m_processPath);
    CUI_DEBUG() << "appDirPath1:" << QCoreApplication::applicationDirPath();
    CUI_DEBUG() << "appDirPath2:" << QDir::currentPath();
    CUI_DEBUG() << "Working Directory" << workingDir;
    CUI_DEBUG() << "working Directory check " << QFileInfo(workingDir).isDir();
    m_pProcess->setWorkingDirectory(workingDir);
    CUI_DEBUG() << "Starting Local Server " << m_processPath;
    m_pProcess->start(m_processPath, QStringList(), QIODevice::ReadWrite);
    // Blocks for up to 30 s. On failure the process object is deleted and nothing is connected; on
    // success the status stays unchanged until the port line arrives.
    if (!m_pProcess->waitForStarted(processStartTimeoutMs)) {
        delete m_pProcess;
        m_pProcess = nullptr;
        _g_sysMsg.postLog("Could not Start Local Server[%s] - check hollin.xml localServer element",
                          m_processPath.toUtf8().constData());
        return false;
    }
    _g_sysMsg.postLog("Local Server[%s] Started", m_processPath.toUtf8().constData());
    // UniqueConnection, because Run may run again on the same object and would otherwise add the
    // status slot once more each time.
    connect(this, &CuiSvr::StatusChanged, this, &CuiSvr::onStatusChanged, Qt::UniqueConnection);
    connect(m_pProcess, &QProcess::readyReadStandardOutput, this, &CuiSvr::onServerReadyStdOut);
    connect(m_pProcess, &QProcess::errorOccurred, this, &CuiSvr::onServerError);
    connect(m_pProcess, &QProcess::finished, this, &CuiSvr::onLocalSvrFinished);
    return true;
}

bool CuiSvr::Restart()
{
    CUI_BLOCK("Restart");
    QMutexLocker lock(&m_mutex);
    if (!m_bLocal || !m_pProcess)
        return false;
    return Run(nullptr);
}

// Suppose pending is empty and output is "hello\nUI po": then "UI po" is kept, and NO_PORT_LINE is
// returned because the marker is not whole in the tail. The next output, "rt: 7000\r\nmore", gives
// the text "UI port: 7000\r\n", keeps "more" and returns 7000. With no newline at all, lastEnd is
// -1, the text is empty and nothing is taken.
int CuiSvr::TakePortAnnouncement(QByteArray &pending, const QByteArray &output)
{
    // A pipe hands over whatever the server flushed, so a line may arrive
    // in pieces: the unfinished tail waits for the next read.
    const QByteArray marker = QByteArrayLiteral("UI port:");
    pending.append(output);
    const qsizetype lastEnd = pending.lastIndexOf('\n');
    const QString text = QString::fromUtf8(pending.constData(), lastEnd + 1);
    pending.remove(0, lastEnd + 1);
    const int at = text.indexOf(QLatin1String(marker));
    if (at < 0) {
        if (!text.isEmpty())
            CUI_DEBUG() << "STDOUT:" << text;
        // A server that never ends a line must not make the tail grow
        // without end; a line that long announces nothing.
        if (pending.size() > maxPendingOutput)
            pending = pending.right(marker.size() - 1);
        return pending.contains(marker) ? PORT_LINE_UNFINISHED : NO_PORT_LINE;
    }
    const QString rest = text.mid(at + marker.size());
    const QString number = rest.left(rest.indexOf(QLatin1Char('\n')) + 1);
    bool ok = false;
    const uint port = number.trimmed().toUInt(&ok, 10);
    // Only the first marker in the text counts; a number that does not parse or is above 65535
    // gives 0.
    return ok && port <= 65535 ? int(port) : 0;
}

// Runs for each stdout read of the tracked server until a nonzero port is found; the handler is
// then disconnected, and later output is no longer read here.
void CuiSvr::onServerReadyStdOut()
{
    CUI_BLOCK("onServerReadyStdOut");
    if (!m_pProcess)
        return;
    const int port = TakePortAnnouncement(m_stdoutPending, m_pProcess->readAllStandardOutput());
    if (port == NO_PORT_LINE)
        return;
    QMutexLocker lock(&m_mutex);
    // Until its line is whole the announcement gives no port.
    m_port = port > 0 ? quint16(port) : quint16(0);
    if (m_port == 0)
        return;
    m_host = QStringLiteral("localhost");
    CUI_DEBUG() << "PortNo: " << m_port;
    m_serverAddress = m_host + QLatin1Char(':') + QString::number(m_port);
    SetStatus(SERVER_CONNECTED);
    disconnect(m_pProcess, &QProcess::readyReadStandardOutput, this, &CuiSvr::onServerReadyStdOut);
    _g_sysMsg.postLog("Local Cui Server Started on port %d", int(m_port));
}

void CuiSvr::onServerError(QProcess::ProcessError err)
{
    CUI_BLOCKF("CuiSvr::onServerError(err[%d])", int(err));
    CUI_DEBUG() << "ServerError: " << err;
    // A crash gets a message box only while a server is expected to run, that is, outside
    // SHUTTING_DOWN and IDLE. If the box cannot be shown on the GUI thread, the crash is only
    // logged.
    if (err == QProcess::Crashed && m_status != SHUTTING_DOWN && m_status != IDLE) {
        const bool shown = cuisvr::showOnGuiThread([]() {
            QMessageBox::warning(cuisvr::boxParent(), QCoreApplication::applicationName(),
                                 QStringLiteral("Server process crashed."), QMessageBox::Ok);
            _g_sysMsg.postLog("Server process crashed.");
        });
        if (!shown)
            _g_sysMsg.postLog("Server process crashed.");
    } else {
        _g_sysMsg.postLog("ServerError: Crashed but shutting down or idle. err[%d]", int(err));
    }
}

void CuiSvr::onLocalSvrFinished(int, QProcess::ExitStatus)
{
    CUI_BLOCK("onLocalSvrFinished");
    // Any exit, normal or crashed, returns to IDLE. Run and the destructor cut older processes
    // from this slot, so only the tracked process and those stopped by Shutdown reach it.
    SetStatus(IDLE);
}

// StatusChanged is emitted only on a real change, and while m_mutex is held, so directly connected
// slots run under the lock. Callers that already hold m_mutex, such as onServerReadyStdOut and
// Restart, which calls Run, rely on the same thread being able to lock it again.
void CuiSvr::SetStatus(SERVER_STATUS status)
{
    CUI_BLOCKF("CuiSvr::SetStatus(status[%d])", int(status));
    QMutexLocker lock(&m_mutex);
    if (status != m_status) {
        m_status = status;
        emit StatusChanged(status);
    }
    if (m_status == SERVER_ERROR)
        CUI_DEBUG() << "CuiSvr::SetStatus SERVER_ERROR";
}

bool CuiSvr::IsServerConnected() const
{
    CUI_BLOCK("IsServerConnected");
    // Every status other than IDLE, SERVER_ERROR and SHUTTING_DOWN counts as connected, STARTING
    // and HARDWARE_BUSY included.
    switch (m_status) {
    case IDLE:
    case SERVER_ERROR:
    case SHUTTING_DOWN:
        return false;
    default:
        return true;
    }
}

const char *CuiSvr::GetStatusName(SERVER_STATUS status)
{
    CUI_BLOCK("GetStatusName");
    switch (status) {
    case IDLE:
        return "IDLE";
    case SERVER_CONNECTED:
        return "SERVER CONNECTED";
    case SERVER_ERROR:
        return "SERVER ERROR";
    case READOUT_CONNECTED:
        return "READOUT CONNECTED";
    case READOUT_ERROR:
        return "READOUT ERROR";
    case HARDWARE_BUSY:
        return "HARDWARE BUSY";
    case STARTING:
        return "STARTING";
    case RUNNING:
        return "RUNNING";
    case LOADING:
        return "LOADING";
    case SHUTTING_DOWN:
        return "SHUTTING DOWN";
    }
    return "UNKNOWN";
}

void CuiSvr::onStatusChanged(CuiSvr::SERVER_STATUS status)
{
    CUI_BLOCKF("CuiSvr::onStatusChanged(status[%d])", int(status));
    CUI_DEBUG() << "OK:StatusChange message" << int(status);
}

// This session stays outside the map: it is not connected to onReply or onError, not started, not
// closed by Shutdown, and belongs to the given parent. It takes m_host and m_port as they are now,
// so before a port is known it gets port 0.
CuiSvrSession *CuiSvr::NewCuiSvrSession(QObject *parent)
{
    CUI_BLOCK("NewCuiSvrSession");
    CuiSvrSession *session = new CuiSvrSession(m_host, m_port, m_pPrompt, parent);
    session->SetId(QStringLiteral("NewCuiSvrSession"));
    CUI_DBG("    return %p", static_cast<void *>(session));
    return session;
}

CuiSvrSession *CuiSvr::GetCuiSvrSession(const QString &id)
{
    CUI_BLOCK("GetCuiSvrSession");
    QMutexLocker lock(&m_mutex);
    // operator[] stores a null entry for an unknown id and returns null; Shutdown skips such
    // entries.
    CuiSvrSession *session = m_sessions[id];
    CUI_DBG("    return %p", static_cast<void *>(session));
    return session;
}

bool CuiSvr::SendCmd(const QString &idSession, const QString &cmdName, const QString &cmd, bool bProgress)
{
    CUI_BLOCKF("CuiSvr::SendCmd(idSession[%s], cmdName[%s], cmd[%s], bProgress[%s])",
               idSession.toUtf8().constData(), cmdName.toUtf8().constData(), cmd.toUtf8().constData(),
               boolText(bProgress));
    QMutexLocker lock(&m_mutex);
    // A reference into the map, so assigning the new session below also stores it under the id.
    // Sessions get this object's parent, not this object, and live until Shutdown.
    CuiSvrSession *&session = m_sessions[idSession];
    CUI_DBG("    pSession[%p]", static_cast<void *>(session));
    if (!session) {
        CUI_DBG("    creating new session");
        session = new CuiSvrSession(m_host, m_port, m_pPrompt, parent());
        session->SetId(idSession);
        // Reports arrive queued, so one may still be under way when Shutdown
        // removes the session; it must not change the status after that.
        const quint64 generation = m_sessionGeneration;
        connect(session, &CuiSvrSession::result, this,
                [this, generation](PCuiSvrCmd reply, const QByteArray &result) {
                    // After Shutdown bumps the generation, a late reply is still passed on through
                    // onCmdReply but leaves the status alone; a late error is dropped.
                    if (generation == m_sessionGeneration)
                        onReply(reply, result);
                    else if (reply)
                        emit onCmdReply(reply->m_name, reply->m_cmd, result);
                });
        connect(session, &CuiSvrSession::error, this,
                [this, generation](int socketError, const QString &message) {
                    if (generation == m_sessionGeneration)
                        onError(socketError, message);
                });
        CUI_DBG("    new session start [%s]", idSession.toUtf8().constData());
        CUI_DEBUG() << "start session" << session;
        session->start(QThread::InheritPriority);
    }
    CUI_DBG("    creaate cmd");
    CuiSvrCmd *command = new CuiSvrCmd(cmd);
    CUI_DBG("        -> %p", static_cast<void *>(command));
    command->m_name = cmdName;
    command->m_progress = bProgress;
    {
        CUI_BLOCKF("    sending cmd, session[%s] cmdName[%s] cmd[%s]", idSession.toUtf8().constData(),
                   cmdName.toUtf8().constData(), cmd.toUtf8().constData());
        CUI_DEBUG() << "send " << cmdName << cmd << session;
        // The command is queued on the session, and SendCmd returns true in every case.
        session->send(command);
    }
    CUI_DBG("    return true");
    return true;
}

void CuiSvr::onReply(PCuiSvrCmd cmd, const QByteArray &result)
{
    CUI_BLOCKF("CuiSvr::onReply([%s/%s])", cmd ? cmd->m_name.toUtf8().constData() : "",
               cmd ? cmd->m_cmd.toUtf8().constData() : "");
    if (!cmd)
        return;
    {
        QMutexLocker lock(&m_mutex);
        // The first reply while IDLE is what marks a remote server connected and sets its address
        // text.
        if (m_status == IDLE) {
            m_serverAddress = m_host + QLatin1Char(':') + QString::number(m_port);
            SetStatus(SERVER_CONNECTED);
            _g_sysMsg.postLog("Remote Cui Server Started on port %d", int(m_port));
        }
    }
    CUI_DEBUG() << "CuiSvr::onReply emit onCmdReply";
    emit onCmdReply(cmd->m_name, cmd->m_cmd, result);
}

void CuiSvr::onError(int socketError, const QString &message)
{
    CUI_BLOCKF("CuiSvr::onError(socketError[%d], message[%s])", socketError, message.toUtf8().constData());
    _g_sysMsg.postLog("Socket Error %d %s", socketError, message.toUtf8().constData());
    // Any socket error moves to SERVER_ERROR, from which Shutdown still proceeds.
    SetStatus(SERVER_ERROR);
}

// Tells a server process to exit and lets it finish on its own; it is killed
// only if it is still running after the time-out, and released once ended.
void CuiSvr::StopProcess(QProcess *process)
{
    // A process that has already ended is simply deleted later. Otherwise "exit" is written, the
    // finished signal schedules deletion, and a timer owned by the process kills it after
    // processStopTimeoutMs; that timer is deleted along with the process.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    process->write("exit");
    process->waitForBytesWritten(pipeFlushTimeoutMs);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QTimer::singleShot(processStopTimeoutMs, process, [process]() {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
    // Null entries, left by processes already deleted, are pruned before the new one is added.
    m_stoppingProcesses.removeAll(QPointer<QProcess>());
    m_stoppingProcesses.append(process);
}

bool CuiSvr::Shutdown()
{
    CUI_BLOCK("Shutdown");
    QMutexLocker lock(&m_mutex);
    CUI_DBG("status: %d", int(m_status));
    // Does nothing and returns true in IDLE and SHUTTING_DOWN; returns false in any status not
    // listed, such as STARTING or HARDWARE_BUSY.
    switch (m_status) {
    case IDLE:
        CUI_DBG("IDLE");
        CUI_DEBUG() << "CuiSvr::Shutdown() called in status IDLE";
        return true;
    case SHUTTING_DOWN:
        CUI_DBG("SHUTTING_DOWN");
        CUI_DEBUG() << "CuiSvr::Shutdown() called in status SHUTTING DOWN";
        return true;
    case SERVER_CONNECTED:
    case SERVER_ERROR:
    case READOUT_CONNECTED:
    case READOUT_ERROR:
    case RUNNING:
    case LOADING:
        break;
    default:
        return false;
    }

    SetStatus(SHUTTING_DOWN);
    {
        CUI_BLOCK("shutting down");
        // The generation is bumped before any session is deleted, so queued reports from them no
        // longer change the status.
        ++m_sessionGeneration;
        const QList<QString> ids = m_sessions.keys();
        for (const QString &id : ids) {
            // take removes the entry, so GetCuiSvrSession can no longer return the deleted
            // session.
            CuiSvrSession *session = m_sessions.take(id);
            if (!session)
                continue;
            CUI_DBG("closing [%s]", id.toUtf8().constData());
            session->cancel();
            disconnect(session, &CuiSvrSession::result, this, nullptr);
            disconnect(session, &CuiSvrSession::error, this, nullptr);
            delete session;
        }
        m_sessions.clear();
    }

    // A remote server has no process, so the status goes straight to IDLE.
    if (!m_pProcess) {
        SetStatus(IDLE);
        return true;
    }
    CUI_DBG("closing local server");
    QProcess *process = m_pProcess;
    m_pProcess = nullptr;
    // Only the stdout handler is cut; finished stays connected.
    disconnect(process, &QProcess::readyReadStandardOutput, this, &CuiSvr::onServerReadyStdOut);
    if (process->state() == QProcess::NotRunning) {
        // No finished notification will come any more.
        disconnect(process, nullptr, this, nullptr);
        process->deleteLater();
        SetStatus(IDLE);
        return true;
    }
    // The finished notification still reaches onLocalSvrFinished and sets IDLE.
    StopProcess(process);
    return true;
}
