/*
 * Loopback ports whose peer behaves in a known way. silentUdpPort and closedTcpPort bind port 0 so
 * the system picks a free port, and return that port after the local socket is destroyed and the
 * port released; 0 means binding failed. UnansweredTcpPort uses raw sockets to create a listener
 * whose backlog it fills with its own connections, and it keeps both alive until it is destroyed.
 */
#include "loopbackports.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

quint16 silentUdpPort()
{
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(QHostAddress::LocalHost), 0))
        return 0;
    return socket.localPort();
}

quint16 closedTcpPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress(QHostAddress::LocalHost), 0))
        return 0;
    return server.serverPort();
}

UnansweredTcpPort::UnansweredTcpPort()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in the zeroed address lets bind choose the port, and getsockname reads back the one
    // it chose, rewriting length in place.
    socklen_t length = sizeof address;
    // A backlog of 0 leaves room for one connection that is never accepted.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(m_listener, 0) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    for (auto &filler : m_fillers) {
        filler = std::make_unique<QTcpSocket>();
        filler->connectToHost(QHostAddress(QHostAddress::LocalHost), m_port);
        // A connect that does not complete within 200 ms leaves that filler pending, and the
        // constructor moves on.
        filler->waitForConnected(200);
    }
}

UnansweredTcpPort::~UnansweredTcpPort()
{
    for (auto &filler : m_fillers) {
        if (filler)
            filler->abort();
    }
    if (m_listener >= 0)
        ::close(m_listener);
}
