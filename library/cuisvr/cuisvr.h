#ifndef CUISVR_H
#define CUISVR_H

#include "cuisvrcmd.h"
#include "vossigglobal.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QRecursiveMutex>
#include <QString>

class CuiSvrSession;

// Controller of one command server: starts it as a local process or reaches
// it over TCP, tracks its status, keeps one session per id and stops it again.
class VOSSIG_EXPORT CuiSvr : public QObject
{
    Q_OBJECT
public:
    enum SERVER_STATUS : qint32 {
        IDLE = 0,
        SERVER_CONNECTED = 1,
        SERVER_ERROR = 2,
        READOUT_CONNECTED = 3,
        READOUT_ERROR = 4,
        HARDWARE_BUSY = 5,
        STARTING = 6,
        RUNNING = 7,
        LOADING = 8,
        SHUTTING_DOWN = 9
    };
    Q_ENUM(SERVER_STATUS)

    // How long a stopping local server may take before it is killed.
    static constexpr int processStopTimeoutMs = 30000;

    CuiSvr(const QByteArray *prompt, QObject *parent);
    ~CuiSvr() override;

    void SetLocal(bool bLocal);
    void SetProcessPath(const QString &path);
    void SetRemoteHost(const QString &host, quint16 port);
    void GetRemoteHost(QString &host, quint16 &port) const;

    virtual CuiSvrSession *NewCuiSvrSession(QObject *parent);
    virtual CuiSvrSession *GetCuiSvrSession(const QString &id);
    virtual bool Restart();
    virtual bool Run(const QString *processPath);
    virtual bool SendCmd(const QString &idSession, const QString &cmdName, const QString &cmd,
                         bool bProgress);
    virtual QString GetServerAddress() { return m_serverAddress; }
    virtual QString GetReadoutAddressText() { return m_readoutAddress; }
    virtual QString GetSettingValue(const QString &key, const QString &value) const;
    virtual bool SetSettingValue(const QString &key, const QString &value);
    virtual bool CheckSettingKey(const QString &key, const QString &value) const;
    virtual bool Shutdown();
    virtual QMap<QString, QString> &GetSettingsRef() { return m_settings; }
    virtual QMap<QString, QString> GetSettings() { return m_settings; }
    virtual void AddCommand(const QString &cmd);
    virtual int DownloadSettings(const QString &sessionId, bool bSave);
    virtual bool SetBasePath(const QString &path, bool bInstance);

    void SetStatus(SERVER_STATUS status);
    bool IsServerConnected() const;
    static const char *GetStatusName(SERVER_STATUS status);

    bool SetReadoutAddress(QString &ip, unsigned int tcp, unsigned int vek);
    bool SetReadoutAddress(int index, QString &ip, unsigned int tcp, unsigned int vek);
    bool GetReadoutAddress(QString &ip, unsigned int &tcp, unsigned int &vek) const;
    bool GetReadoutAddress(int index, QString &ip, unsigned int &tcp, unsigned int &vek) const;
    QString GetStatValue(const QString &key) const;

signals:
    void StatusChanged(CuiSvr::SERVER_STATUS status);
    void onCmdReply(const QString &cmdName, const QString &cmd, const QByteArray &result);
    void onBasePathChange(const QString &baseDir);

public slots:
    void onServerReadyStdOut();
    void onServerError(QProcess::ProcessError err);
    void onLocalSvrFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onStatusChanged(CuiSvr::SERVER_STATUS status);
    void onReply(PCuiSvrCmd cmd, const QByteArray &result);
    void onError(int socketError, const QString &message);

protected:
    // Working directory for a local server: the folder of the path's first
    // word, in native form, with a trailing separator.
    static QString LocalWorkingDirectory(const QString &processPath);
    // Text the controller builds from values must not carry a line end or
    // EOT, which would start another server command.
    static bool IsSingleLine(const QString &text);
    // The local server's port announcement: appends output to pending and
    // reads the first whole line holding "UI port:"; the unfinished tail
    // stays in pending. The port (0 when the line holds no port number),
    // PORT_LINE_UNFINISHED while only the unfinished tail holds it, or
    // NO_PORT_LINE.
    enum { NO_PORT_LINE = -2, PORT_LINE_UNFINISHED = -1 };
    static int TakePortAnnouncement(QByteArray &pending, const QByteArray &output);

    mutable QRecursiveMutex m_mutex;
    const QByteArray *m_pPrompt;
    QString m_serverAddress;
    QString m_readoutAddress;
    QString m_processPath;
    QString m_remoteHost;
    quint16 m_remotePort;
    QString m_host;
    quint16 m_port;
    QProcess *m_pProcess;
    QMap<QString, CuiSvrSession *> m_sessions;
    QMap<QString, QString> m_settings;
    QMap<QString, QString> m_stats;
    QList<QString> m_commands;
    bool m_bLocal;
    SERVER_STATUS m_status;

private:
    void StopProcess(QProcess *process);
    static void FinishProcess(QProcess *process, int timeoutMs);

    // Servers asked to exit that have not ended yet; killed after a time-out.
    QList<QPointer<QProcess>> m_stoppingProcesses;
    // Counts the Shutdowns that removed sessions: a report still queued from
    // a removed session says nothing about the server's status any more.
    quint64 m_sessionGeneration = 0;
    // The local server's output after its last whole line.
    QByteArray m_stdoutPending;
};

#endif // CUISVR_H
