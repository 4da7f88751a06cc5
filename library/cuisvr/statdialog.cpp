/*
 * Polls one status command on the session it takes over and shows each reply's "name:value" lines
 * as a name/value list. The constructor starts the session and sends the first poll. Each reply
 * sends the next, so only one poll is pending at a time. An error clears the list and sends no new
 * poll.
 */
#include "statdialog.h"

#include "cuisvrsession.h"
#include "polledgraph_p.h"

#include <QCoreApplication>

StatDialog::StatDialog(CuiSvrSession *session, const QString &title, const QString &cmd, QWidget *parent)
    : NameValueListDialog(QList<NameValue>(), parent, QStringLiteral("Name")), m_session(session)
{
    qRegisterMetaType<PCuiSvrCmd>("PCuiSvrCmd");
    setWindowTitle(title.isEmpty() ? QCoreApplication::applicationName() : title);
    connect(m_session, &CuiSvrSession::result, this, &StatDialog::result);
    connect(m_session, &CuiSvrSession::error, this, &StatDialog::error);
    m_session->start(QThread::InheritPriority);
    m_pollCmd = cmd.isEmpty() ? QStringLiteral("stat") : cmd;
    sendPoll();
}

StatDialog::~StatDialog()
{
    // The dialog owns the session it was given.
    delete m_session;
}

void StatDialog::sendPoll()
{
    auto *cmd = new CuiSvrCmd(m_pollCmd);
    // Each poll carries cuisvr::pollAfterSleepMs in m_afterSleep.
    cmd->m_afterSleep = cuisvr::pollAfterSleepMs;
    m_session->send(cmd);
}

void StatDialog::result(PCuiSvrCmd cmd, QByteArray result)
{
    Q_UNUSED(cmd)
    QList<NameValue> list;
    // Only the first colon splits: "t:1:2" gives name "t" and value "1:2"; lines without a colon,
    // or starting with one, are skipped.
    const QStringList lines = QString::fromUtf8(result).split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QString name = line.left(colon);
        // The server's own result line.
        if (name == QLatin1String("OK") || name == QLatin1String("NG"))
            continue;
        nvUpdate(list, NameValue { name, line.mid(colon + 1) });
    }
    updateList(list);
    // The next poll goes out only after this reply has been shown.
    sendPoll();
}

void StatDialog::error(int socketError, QString message)
{
    Q_UNUSED(socketError)
    Q_UNUSED(message)
    updateList(QList<NameValue>());
}
