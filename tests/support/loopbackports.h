#ifndef LOOPBACKPORTS_H
#define LOOPBACKPORTS_H

#include <QtGlobal>

#include <memory>

class QTcpSocket;

// Ports on 127.0.0.1 where a peer misbehaves in a known way.

// A UDP port where nobody answers (bound, then released).
quint16 silentUdpPort();
// A TCP port where connections are refused (listened on, then closed).
quint16 closedTcpPort();

// A TCP port that takes no connection while the object lives: its one-place
// accept queue is filled and never emptied, so further connects time out,
// as with a peer whose service does not come up.
class UnansweredTcpPort
{
public:
    UnansweredTcpPort();
    ~UnansweredTcpPort();
    UnansweredTcpPort(const UnansweredTcpPort &) = delete;
    UnansweredTcpPort &operator=(const UnansweredTcpPort &) = delete;
    // 0 when the port could not be set up.
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::unique_ptr<QTcpSocket> m_fillers[2];
};

#endif // LOOPBACKPORTS_H
