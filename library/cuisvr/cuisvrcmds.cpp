/*
 * Request kinds that differ in how getCmdString frames m_cmd. The unicast, broadcast and multicast
 * kinds put an addressing word in front of it, while stat and setting always send their bare word.
 * Stat and setting fill m_values from each reply through makeNameValueMap, which clears the map
 * first. So GetValue reflects only the latest reply and returns an empty string before any reply.
 */
#include "cuisvrcmds.h"

#include "cuisvrtrace.h"

namespace {

// Finds the first place key+separator occurs, even inside a longer word, and returns what follows
// up to the next space or the end. Example: "a=1 b=22 c" with key "b" and "=" gives "22"; a
// missing marker gives an empty string.
QString valueAfter(const QString &text, const QString &key, const QString &separator)
{
    const QString marker = key + separator;
    const int at = text.indexOf(marker);
    if (at < 0)
        return QString(QLatin1String(""));
    const int start = at + marker.size();
    const int space = text.indexOf(QLatin1Char(' '), start);
    return space < 0 ? text.mid(start) : text.mid(start, space - start);
}

void fillFromReply(const QByteArray &reply, QMap<QString, QString> &values)
{
    // The reply is read as UTF-8; a trailing carriage return is removed with the other trailing
    // blanks when the map is built.
    const QList<QString> lines = QString::fromUtf8(reply).split(QLatin1Char('\n'));
    CuiSvrCmd::makeNameValueMap(lines, values);
}

} // namespace

CuiSvrCmdUnicast::CuiSvrCmdUnicast(const QString &id, const QString &cmd)
    : CuiSvrCmd(cmd), m_unicastId(id) { }

CuiSvrCmdUnicast::~CuiSvrCmdUnicast() = default;

QString CuiSvrCmdUnicast::getCmdString() const
{
    // Example: id "3" and command "start" give "unicast 3 start".
    return QStringLiteral("unicast ") + m_unicastId + QLatin1Char(' ') + m_cmd;
}

QString CuiSvrCmdUnicast::getUnicastId() const
{
    return m_unicastId;
}

// Does nothing here; the reply and the handle are both ignored.
void CuiSvrCmdUnicast::onReply(const QByteArray &, CuiSvrCmdH *) { }

CuiSvrCmdUnicastWithIndex::CuiSvrCmdUnicastWithIndex(const QString &id, const QString &cmd, int index)
    : CuiSvrCmdUnicast(id, cmd), m_index(index)
{
}

CuiSvrCmdUnicastWithIndex::~CuiSvrCmdUnicastWithIndex() = default;

int CuiSvrCmdUnicastWithIndex::getIndex() const
{
    return m_index;
}

CuiSvrCmdBroadcast::CuiSvrCmdBroadcast(const QString &cmd) : CuiSvrCmd(cmd) { }

CuiSvrCmdBroadcast::~CuiSvrCmdBroadcast() = default;

QString CuiSvrCmdBroadcast::getCmdString() const
{
    return QStringLiteral("broadcast ") + m_cmd;
}

CuiSvrCmdMulticastFenwa::CuiSvrCmdMulticastFenwa(const QString &cmd) : CuiSvrCmd(cmd) { }

CuiSvrCmdMulticastFenwa::~CuiSvrCmdMulticastFenwa() = default;

QString CuiSvrCmdMulticastFenwa::getCmdString() const
{
    return QStringLiteral("mc fenwa ") + m_cmd;
}

CuiSvrCmdStat::CuiSvrCmdStat() : CuiSvrCmd(QStringLiteral("stat")) { }

CuiSvrCmdStat::~CuiSvrCmdStat() = default;

// m_cmd is not used, so the text is "stat" whatever the command holds.
QString CuiSvrCmdStat::getCmdString() const
{
    return QStringLiteral("stat");
}

void CuiSvrCmdStat::onReply(const QByteArray &reply)
{
    CUI_BLOCK("onReply");
    fillFromReply(reply, m_values);
}

QString CuiSvrCmdStat::GetValue(const QString &key)
{
    CUI_BLOCK("GetValue");
    return m_values.value(key);
}

// Works only on the text passed in and ignores m_values: the first value after key+separator,
// ended by a space.
QString CuiSvrCmdStat::getValue(const QString &text, const QString &key, const QString &separator)
{
    CUI_BLOCK("getValue");
    return valueAfter(text, key, separator);
}

CuiSvrCmdSetting::CuiSvrCmdSetting() : CuiSvrCmd(QStringLiteral("setting")) { }

CuiSvrCmdSetting::~CuiSvrCmdSetting() = default;

// Like CuiSvrCmdStat, m_cmd is not used here.
QString CuiSvrCmdSetting::getCmdString() const
{
    return QStringLiteral("setting");
}

void CuiSvrCmdSetting::onReply(const QByteArray &reply)
{
    CUI_BLOCK("onReply");
    fillFromReply(reply, m_values);
}

QString CuiSvrCmdSetting::GetValue(const QString &key)
{
    return m_values.value(key);
}

QString CuiSvrCmdSetting::getValue(const QString &text, const QString &key, const QString &separator)
{
    CUI_BLOCK("getValue");
    return valueAfter(text, key, separator);
}
