/*
 * Holds the base request: its text, a pause after the reply and flags for binary and progress
 * replies. It also offers two parsers for reply text: one splits text into sections under "--key"
 * header lines, and the other turns "name: value" lines into a map. Both parsers clear their
 * output map first, so each call replaces what an earlier call left.
 */
#include "cuisvrcmd.h"

#include "cuisvrtrace.h"

#include <QRegularExpression>

// Category that the trace macros of this library log under.
Q_LOGGING_CATEGORY(lcCuiSvr, "vossig.cuisvr")

CuiSvrCmd::CuiSvrCmd(const QString &cmd)
    : m_cmd(cmd), m_afterSleep(AFTER_SLEEP_DEFAULT), m_binary(false), m_progress(false)
{
    CUI_DBG("CuiSvrCmd::CuiSvrCmd(cmd[%s]), %p", cmd.toUtf8().constData(), static_cast<void *>(this));
}

CuiSvrCmd::~CuiSvrCmd()
{
    CUI_DBG("CuiSvrCmd::~CuiSvrCmd(), %p", static_cast<void *>(this));
}

QString CuiSvrCmd::getCmdString() const
{
    return m_cmd;
}

// The base request is not addressed to one module, so its id is empty; CuiSvrCmdUnicast returns
// its module id instead.
QString CuiSvrCmd::getUnicastId() const
{
    return QStringLiteral("");
}

// Lines before the first header are dropped because no key is set yet, and a header with no lines
// after it stores nothing. remove() strips every "--" in the header, not just the leading one.
// Example: "x\n--A\n1\n--B\n--A\n2" gives A = [1, 2], no B, and x is lost.
void CuiSvrCmd::devideByKey(const QString &text, QMap<QString, QList<QString>> &sections)
{
    CUI_BLOCK("devideByKey");
    sections.clear();
    const QList<QString> lines = text.split(QLatin1Char('\n'));
    QString key;
    QList<QString> current;
    auto store = [&]() {
        if (key.isEmpty() || current.isEmpty())
            return;
        auto it = sections.find(key);
        if (it != sections.end())
            it.value().append(current);
        else
            sections.insert(key, current);
    };
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1String("--"))) {
            current.append(line);
            continue;
        }
        store();
        key = line;
        key.remove(QLatin1String("--"));
        current.clear();
    }
    store();
}

void CuiSvrCmd::makeNameValueMap(const QList<QString> &lines, QMap<QString, QString> &map)
{
    CUI_BLOCK("makeNameValueMap");
    // Anchored group: at most one leading blank goes, every trailing one does.
    static const QRegularExpression edges(QStringLiteral("(^\\s)+|(\\s+$)"));
    map.clear();
    for (const QString &line : lines) {
        // A colon at position 0 means an empty name, so the line is skipped like one with no colon
        // at all.
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        QString name = line.left(colon);
        // Only the first colon splits the line, so "t: 12:30" gives name "t" and value "12:30".
        QString value = line.mid(colon + 1);
        name.replace(edges, QString());
        value.replace(edges, QString());
        map.insert(name, value);
    }
}
