#ifndef CUISVRCMD_H
#define CUISVRCMD_H

#include "vossigglobal.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>

// Opaque handle passed to CuiSvrCmdUnicast::onReply; never dereferenced.
class CuiSvrCmdH;

// One request to the command server. The sender allocates it with new and
// hands it to a session, which owns it from then on through PCuiSvrCmd.
class VOSSIG_EXPORT CuiSvrCmd
{
public:
    static constexpr int AFTER_SLEEP_DEFAULT = 20;

    explicit CuiSvrCmd(const QString &cmd);
    virtual ~CuiSvrCmd();

    virtual QString getCmdString() const;
    virtual QString getUnicastId() const;

    // Sections headed by "--key" lines; a repeated key collects its lines.
    static void devideByKey(const QString &text, QMap<QString, QList<QString>> &sections);
    // "name: value" lines; the later of two equal names wins.
    static void makeNameValueMap(const QList<QString> &lines, QMap<QString, QString> &map);

    QString m_name;
    QString m_cmd;
    // A binary reply's information text: at most its first megabyte, cut
    // after the last line end there.
    QString m_exInfo;
    int m_afterSleep;
    bool m_binary;
    bool m_progress;

private:
    Q_DISABLE_COPY(CuiSvrCmd)
};

typedef QSharedPointer<CuiSvrCmd> PCuiSvrCmd;
Q_DECLARE_METATYPE(PCuiSvrCmd)

#endif // CUISVRCMD_H
