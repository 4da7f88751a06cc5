#ifndef REMOTEPATH_P_H
#define REMOTEPATH_P_H

// Private to the command-server client: what the two remote file-system
// browsers share in speaking to the server and in handling its paths.

#include "cuisvrcmd.h"
#include "cuisvrsession.h"
#include "cuisvrtrace.h"

#include <QByteArray>
#include <QListWidget>
#include <QString>
#include <QStringList>

namespace cuisvr {

// The listing command for one directory, the directory between double
// quotes. Backslashes and quotes inside it are escaped, so no name can end
// the quoted argument early; a name holding a control character (a line
// feed would start a second command) is refused: false, nothing to send.
inline bool listingCommand(const QString &dir, QString &cmd)
{
    for (const QChar ch : dir) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7f)
            return false;
    }
    QString quoted = dir;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    cmd = QStringLiteral("ls-F \"%1\"").arg(quoted);
    return true;
}

// A good reply starts with "OK:"; its lines after the first are the payload.
inline bool replyPayload(const QByteArray &reply, QStringList &payload)
{
    const QString text = QString::fromUtf8(reply);
    if (!text.startsWith(QLatin1String("OK:")))
        return false;
    payload = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    payload.removeFirst();
    return true;
}

// The directory's ancestors, root first, then the directory itself unless
// it ends with "/": /srv/data gives /, /srv and /srv/data.
inline QStringList pathEntries(const QString &dir)
{
    QStringList entries;
    for (qsizetype i = 0; i < dir.size(); ++i) {
        if (dir.at(i) == QLatin1Char('/'))
            entries.append(i == 0 ? QStringLiteral("/") : dir.left(i));
    }
    if (!dir.endsWith(QLatin1Char('/')))
        entries.append(dir);
    return entries;
}

inline QString joinPath(const QString &dir, const QString &name)
{
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

inline void trimTrailingSlashes(QString &dir)
{
    while (dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
}

// Queues a text command whose reply is told apart by its tag.
inline void sendTagged(CuiSvrSession *session, const QString &text, const QString &tag)
{
    if (!session)
        return;
    auto *cmd = new CuiSvrCmd(text);
    cmd->m_name = tag;
    session->send(cmd);
}

// Asks for the listing of dir; false, with nothing sent, for a directory
// that cannot be sent safely.
inline bool requestListing(CuiSvrSession *session, const QString &dir, const QString &tag)
{
    QString text;
    if (!listingCommand(dir, text)) {
        CUI_DEBUG() << "not listed:" << dir;
        return false;
    }
    CUI_DEBUG() << text;
    sendTagged(session, text, tag);
    return true;
}

// Shows the directories of a listing and the entries that match.
template<class Match> void showEntries(QListWidget *list, const QStringList &lines, Match match)
{
    list->clear();
    for (const QString &line : lines) {
        if (line.endsWith(QLatin1Char('/')) || match(line))
            list->addItem(line);
    }
}

// The browser's form is busy while a reply is awaited: no browsing then.
template<class Form> void setBrowsing(Form *ui, bool busy)
{
    ui->dirComboBox->setEnabled(!busy);
    ui->curDirListWidget->setEnabled(!busy);
}

template<class Form> void requestWorkingDir(Form *ui, CuiSvrSession *session, const QString &tag)
{
    setBrowsing(ui, true);
    sendTagged(session, QStringLiteral("pwd"), tag);
}

// A directory that cannot be listed leaves the list empty and the form free.
template<class Form>
void requestListingShown(Form *ui, CuiSvrSession *session, const QString &dir, const QString &tag)
{
    const bool sent = requestListing(session, dir, tag);
    setBrowsing(ui, sent);
    if (!sent)
        ui->curDirListWidget->clear();
}

// Takes a reply tagged pwdTag or lsTag, good when the server said "OK:";
// false for any other reply.
inline bool takeBrowserReply(const CuiSvrCmd *cmd, const QByteArray &reply, const QString &pwdTag,
                             const QString &lsTag, QStringList &payload, bool &good)
{
    if (!cmd || (cmd->m_name != pwdTag && cmd->m_name != lsTag))
        return false;
    CUI_DEBUG() << reply;
    good = replyPayload(reply, payload);
    return true;
}

} // namespace cuisvr

#endif // REMOTEPATH_P_H
