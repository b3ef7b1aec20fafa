#include "service/daemon/daemonlocalserver.h"

#include <QLocalSocket>

#include "common/logging/classloggers.h"
#include "platform/system/peeridentity.h"
#include "service/daemon/daemonlocalserverconnection.h"
#include "service/host/pipepeercheck.h"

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

bool DaemonLocalServer::initialize(const QString &clientImagePath, const PeerIdentity &identity)
{
    m_clientImagePath = clientImagePath.isEmpty() ? pipeClientImagePath() : clientImagePath;
    m_identity = &identity;
    // Who is served is the peer check's decision, not the file mode's.
    m_server.setSocketOptions(QLocalServer::WorldAccessOption);
    class_loggers::daemonLocalServer.debug() << "Server path:" << m_pipeName;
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
    if (!verifyPipeClient(socket->socketDescriptor(), m_clientImagePath, *m_identity)) {
        class_loggers::daemonLocalServer.error() << "Rejected unauthorized Windows daemon client";
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto *connection = new DaemonLocalServerConnection(socket, &m_server);
    // The socket goes with its connection, so a long-running service does
    // not keep one dead socket per client it ever served.
    connect(socket, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
}

} // namespace corvel
