#ifndef CUISVRCMDS_H
#define CUISVRCMDS_H

#include "cuisvrcmd.h"
#include "vossigglobal.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// Command addressed to one readout module: "unicast <id> <cmd>".
class VOSSIG_EXPORT CuiSvrCmdUnicast : public CuiSvrCmd
{
public:
    CuiSvrCmdUnicast(const QString &id, const QString &cmd);
    ~CuiSvrCmdUnicast() override;

    QString getCmdString() const override;
    QString getUnicastId() const override;
    virtual void onReply(const QByteArray &reply, CuiSvrCmdH *handle);

    QString m_unicastId;
};

class VOSSIG_EXPORT CuiSvrCmdUnicastWithIndex : public CuiSvrCmdUnicast
{
public:
    CuiSvrCmdUnicastWithIndex(const QString &id, const QString &cmd, int index);
    ~CuiSvrCmdUnicastWithIndex() override;

    int getIndex() const;

    int m_index;
};

// Command to every readout module: "broadcast <cmd>".
class VOSSIG_EXPORT CuiSvrCmdBroadcast : public CuiSvrCmd
{
public:
    explicit CuiSvrCmdBroadcast(const QString &cmd);
    ~CuiSvrCmdBroadcast() override;

    QString getCmdString() const override;
};

// Command to the fenwa multicast group: "mc fenwa <cmd>".
class VOSSIG_EXPORT CuiSvrCmdMulticastFenwa : public CuiSvrCmd
{
public:
    explicit CuiSvrCmdMulticastFenwa(const QString &cmd);
    ~CuiSvrCmdMulticastFenwa() override;

    QString getCmdString() const override;
};

// "stat": the reply is a list of name/value lines.
class VOSSIG_EXPORT CuiSvrCmdStat : public CuiSvrCmd
{
public:
    CuiSvrCmdStat();
    ~CuiSvrCmdStat() override;

    QString getCmdString() const override;
    virtual void onReply(const QByteArray &reply);
    QString GetValue(const QString &key);
    QString getValue(const QString &text, const QString &key, const QString &separator);

    QMap<QString, QString> m_values;
};

// "setting": the reply is a list of name/value lines.
class VOSSIG_EXPORT CuiSvrCmdSetting : public CuiSvrCmd
{
public:
    CuiSvrCmdSetting();
    ~CuiSvrCmdSetting() override;

    QString getCmdString() const override;
    virtual void onReply(const QByteArray &reply);
    QString GetValue(const QString &key);
    QString getValue(const QString &text, const QString &key, const QString &separator);

    QMap<QString, QString> m_values;
};

#endif // CUISVRCMDS_H
