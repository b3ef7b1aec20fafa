#include "client/ui/singleinstance.h"

#include <QLocalServer>
#include <QLocalSocket>

#include "client/base/clientidentity.h"
#include "platform/shell/instancepeer.h"

namespace corvel {

namespace {

QString serverPath()
{
    return platform::instanceServerPath(client_identity::instanceServerName);
}

} // namespace

bool isAnotherInstanceRunning(int waitMs)
{
    const QString path = serverPath();
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path, QIODevice::ReadWrite);
    if (!socket.waitForConnected(waitMs))
        return false;
    if (!platform::isSameUserPeer(socket.socketDescriptor())) {
        qWarning("A process of another user answers under the instance name; it is ignored");
        return false;
    }
    qWarning("%s is already running", qPrintable(client_identity::applicationName));
    return true;
}

InstanceServer::InstanceServer(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::acceptConnections);
}

bool InstanceServer::listen()
{
    const QString path = serverPath();
    if (path.isEmpty())
        return false;
    QLocalServer::removeServer(path);
    return m_server->listen(path);
}

void InstanceServer::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        const bool sameUser = platform::isSameUserPeer(socket->socketDescriptor());
        socket->deleteLater();
        if (!sameUser) {
            qWarning("A start of another user contacted the instance server; it is ignored");
            continue;
        }
        emit anotherStartContacted();
    }
}

} // namespace corvel
