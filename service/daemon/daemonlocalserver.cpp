/*
 * Listens on the daemon's local socket and decides which clients get in. initialize() stores the
 * peer rules and limits before it starts to listen, so acceptConnection() finds them set for the
 * first client. Each new socket must pass the image check, have a known user id and fit both
 * limits; otherwise it is aborted at once. An admitted socket gets a connection object parented to
 * the server, and those children are the only record from which the limits are counted.
 */
#include "service/daemon/daemonlocalserver.h"

#include <QLocalSocket>

#include <algorithm>
#include <optional>

#include "common/logging/classloggers.h"
#include "platform/system/peeridentity.h"
#include "service/base/pipepeercheck.h"
#include "service/daemon/daemonlocalserverconnection.h"

namespace corvel {

DaemonLocalServer::DaemonLocalServer(QString pipeName, QObject *parent)
    : QObject(parent)
    , m_pipeName(std::move(pipeName))
{
}

bool DaemonLocalServer::initialize(const QString &clientImagePath)
{
    return initialize(clientImagePath, PeerIdentity::system());
}

bool DaemonLocalServer::initialize(const QString &clientImagePath, const PeerIdentity &identity,
                                   int connectionsPerUser, int connectionsInAll)
{
    m_clientImagePath = clientImagePath.isEmpty() ? pipeClientImagePath() : clientImagePath;
    // Only the address is kept, so the identity object must outlive this server.
    m_identity = &identity;
    m_connectionsPerUser = connectionsPerUser;
    m_connectionsInAll = connectionsInAll;
    // Who is served is the peer check's decision, not the file mode's.
    m_server.setSocketOptions(QLocalServer::WorldAccessOption);
    class_loggers::daemonLocalServer.debug() << "Server path:" << m_pipeName;
    // On Unix a socket file left by a crashed run would make listen() fail, so it is removed
    // first.
    QLocalServer::removeServer(m_pipeName);
    if (!m_server.listen(m_pipeName)) {
        class_loggers::daemonLocalServer.error() << "Failed to listen the daemon path";
        return false;
    }
    connect(&m_server, &QLocalServer::newConnection, this, &DaemonLocalServer::acceptConnection,
            Qt::UniqueConnection);
    return true;
}

void DaemonLocalServer::acceptConnection()
{
    class_loggers::daemonLocalServer.debug() << "New connection received";
    QLocalSocket *socket = m_server.nextPendingConnection();
    if (!socket)
        return;
    const qintptr fd = socket->socketDescriptor();
    const std::optional<quint32> userId = m_identity->clientUserId(fd);
    if (!verifyPipeClient(fd, m_clientImagePath, *m_identity) || !userId) {
        class_loggers::daemonLocalServer.error() << "Rejected unauthorized daemon client";
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The counts are taken before the new connection exists, hence >=. With the defaults a user
    // holding 7 connections gets an eighth, and one holding 8 is refused; eight users with 8 each
    // reach the total of 64, and a ninth user is refused by the second test.
    const char *full = connectionsOf(*userId) >= m_connectionsPerUser
            ? "Refusing a daemon client: its user holds as many connections as it may"
            : int(connections().size()) >= m_connectionsInAll
            ? "Refusing a daemon client: the users hold as many connections as the pipe serves at once"
            : nullptr;
    if (full) {
        class_loggers::daemonLocalServer.warning() << full;
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The parent matters: connections() finds only direct children of m_server, so a connection
    // made with another parent would escape both limits. It counts until it is really deleted, not
    // just until its socket disconnects.
    auto *connection = new DaemonLocalServerConnection(socket, *userId, &m_server);
    // The socket goes with its connection, so a long-running service does
    // not keep one dead socket per client it ever served.
    connect(socket, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
}

QList<DaemonLocalServerConnection *> DaemonLocalServer::connections() const
{
    return m_server.findChildren<DaemonLocalServerConnection *>(Qt::FindDirectChildrenOnly);
}

int DaemonLocalServer::connectionsOf(quint32 userId) const
{
    const QList<DaemonLocalServerConnection *> all = connections();
    return int(std::count_if(all.cbegin(), all.cend(), [userId](const DaemonLocalServerConnection *connection) {
        return connection->peerUserId() == userId;
    }));
}

} // namespace corvel
