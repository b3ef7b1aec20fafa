#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

// The loopback ports a test gives a proxy core's inbound, and whether the
// core listens there.
namespace loopbackports {

// A port nothing listens on now; 0 when none could be had.
inline int freePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

inline bool listening(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(2000);
}

} // namespace loopbackports
