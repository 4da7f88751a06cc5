#ifndef CUISVRSESSION_H
#define CUISVRSESSION_H

#include "cuisvrcmd.h"
#include "vossigglobal.h"

#include <QByteArray>
#include <QList>
#include <QRecursiveMutex>
#include <QString>
#include <QThread>

#include <atomic>

class QTcpSocket;

// One TCP connection to the command server, served by its own thread: it
// waits for the greeting, then sends the queued commands one at a time and
// hands each reply back through result().
class VOSSIG_EXPORT CuiSvrSession : public QThread
{
    Q_OBJECT
public:
    // A reply (greeting, text reply or binary frame) larger than this ends
    // the session with an error instead of growing without bound. It counts
    // every byte the server sends for the reply: a text reply with its
    // prompt, a binary frame with its length field, payload, information
    // text and prompt. Room for the largest map the 2-D dialog is meant to
    // show, 4096 x 4096 doubles, with a megabyte to spare for the rest.
    static constexpr int maxReplySize = 4096 * 4096 * 8 + 1024 * 1024;

    CuiSvrSession(const QString &host, quint16 port, const QByteArray *prompt, QObject *parent);
    ~CuiSvrSession() override;

    static void SetDefaultPrompt(QByteArray *prompt);
    void setTimeout(int timeout);
    const QByteArray *GetPrompt() const;
    void SetId(const QString &id);

    void send(CuiSvrCmd *cmd);
    void sendPrevious(CuiSvrCmd *cmd);
    void sendPrevious(const QList<CuiSvrCmd *> &cmds);
    void cancel();

    static void showErrorMessage(int socketError, const QString &message);

    QString m_host;
    quint16 m_port;

signals:
    void connected();
    void result(PCuiSvrCmd cmd, QByteArray result);
    void error(int socketError, QString message);
    void read(QByteArray readBytes);

protected:
    void run() override;
    bool read(QTcpSocket &socket, QByteArray &reply, bool progress);
    bool readBinary(QTcpSocket &socket, QByteArray &payload, QString &trailer);

    QRecursiveMutex m_mutex;
    std::atomic<bool> m_cancel;
    std::atomic<int> m_timeout;
    const QByteArray *m_pPrompt;
    QList<PCuiSvrCmd> m_queue;
    QString m_id;

    static QByteArray *m_pDefaultPrompt;

private:
    int waitMs() const;
    void writeAll(QTcpSocket &socket, const QByteArray &bytes);
    void serve(QTcpSocket &socket);
    // Connects and reads the greeting; false (with the error emitted or the
    // socket closed) when that fails.
    bool connectAndGreet(QTcpSocket &socket);
    // The next queued command, or null when none waits.
    PCuiSvrCmd takeNext();
    // Sends the command and reads its reply into reply; a command that
    // cannot be sent gets its NG reply without a write. False when the
    // connection failed.
    bool exchange(QTcpSocket &socket, CuiSvrCmd &cmd, QByteArray &reply);
    // Says "close" to the server when the connection is still up.
    void closeConnection(QTcpSocket &socket);
    // The prompt that ends greetings and replies; null (with the error
    // emitted) when there is none or it is empty.
    const QByteArray *promptOrError();
};

#endif // CUISVRSESSION_H
