#ifndef FAKECUISERVER_H
#define FAKECUISERVER_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class QTcpServer;
class QTcpSocket;

// A loopback stand-in for the command server: it greets every connection
// with a prompt, records every byte it receives and answers each request
// from a script (text replies, length-prefixed binary replies, raw bytes in
// timed chunks, silence or a dropped connection). A request ends with a line
// feed, or with EOT when it begins with "txfile". With the script empty it
// answers "OK:<request>" and a line feed, then the prompt.
class FakeCuiServer : public QObject
{
    Q_OBJECT
public:
    struct Reply
    {
        QList<QByteArray> chunks; // sent one by one, gapMs apart
        int gapMs = 0;
        bool close = false; // drop the connection after the chunks
    };

    explicit FakeCuiServer(const QByteArray &prompt, QObject *parent = nullptr);
    ~FakeCuiServer() override;

    // Listens on 127.0.0.1 with a port the system picks.
    bool listen();
    quint16 port() const;
    void close();

    QByteArray prompt() const { return m_prompt; }

    // The greeting: these chunks (the prompt is not added), gapMs apart.
    void setGreeting(const QList<QByteArray> &chunks, int gapMs = 0);

    // Script, used in order: one entry per request.
    void addTextReply(const QByteArray &text);
    void addBinaryReply(qint32 length, const QByteArray &payload, const QByteArray &trailer);
    void addRawReply(const QList<QByteArray> &chunks, int gapMs = 0, bool closeAfter = false);
    void addSilence();
    void addClose();
    // A fixed answer for one exact request (without its terminator), used
    // before the script.
    void setReplyFor(const QByteArray &request, const QByteArray &text);
    // The same for a binary reply (length = payload size), sent every time
    // the request comes, so a polling client gets the frame on each poll.
    void setBinaryReplyFor(const QByteArray &request, const QByteArray &payload, const QByteArray &trailer);

    // A file system to browse, used after the fixed answers and before the
    // script: "pwd" answers "OK:" and the working directory; a listing
    // request ls-F "<dir>" (backslash escapes taken off) answers "OK:" and
    // the directory's entries one per line, or "NG:" for an unknown one.
    void setDirectoryTree(const QByteArray &workingDir, const QHash<QByteArray, QList<QByteArray>> &dirs);

    // Sends bytes on the newest connection now, unasked.
    void push(const QByteArray &bytes);

    QByteArray received() const { return m_received; }
    QList<QByteArray> requests() const { return m_requests; }
    int connectionCount() const { return m_connectionCount; }
    int openConnections() const;

    // Runs the event loop until received() ends with the bytes (or holds
    // them when anywhere is set) or the time is up.
    bool waitForReceived(const QByteArray &bytes, int timeoutMs = 5000, bool anywhere = false);
    bool waitForRequests(int count, int timeoutMs = 5000);

    // Payload of a graph reply: the values as little-endian binary64.
    static QByteArray doubles(const QList<double> &values);
    static QByteArray binaryFrame(qint32 length, const QByteArray &payload, const QByteArray &trailer,
                                  const QByteArray &prompt);
    // What it sends unless told otherwise: the greeting, and the answer to
    // a request (given without its terminator).
    static QByteArray defaultGreeting(const QByteArray &prompt);
    static QByteArray defaultAnswer(const QByteArray &request, const QByteArray &prompt);

signals:
    void requestReceived(const QByteArray &request);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &request);
    bool treeAnswer(const QByteArray &request, QByteArray &reply) const;
    void sendChunks(QTcpSocket *socket, const QList<QByteArray> &chunks, int gapMs, bool closeAfter);

    QTcpServer *m_server;
    QByteArray m_prompt;
    QList<QByteArray> m_greeting;
    int m_greetingGap = 0;
    QList<Reply> m_script;
    QHash<QByteArray, QByteArray> m_fixed;
    bool m_hasTree = false;
    QByteArray m_workingDir;
    QHash<QByteArray, QList<QByteArray>> m_dirs;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QList<QPointer<QTcpSocket>> m_sockets;
    QByteArray m_received;
    QList<QByteArray> m_requests;
    int m_connectionCount = 0;
};

#endif // FAKECUISERVER_H
