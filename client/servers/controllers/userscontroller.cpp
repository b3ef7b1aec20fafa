#include "client/servers/controllers/userscontroller.h"

#include <QDebug>

namespace corvel {

UsersController::UsersController(SecureServersRepository *serversRepository, QObject *parent)
    : QObject(parent), m_serversRepository(serversRepository)
{
}

void UsersController::appendClient(const QString &serverId, const QString &clientId, const QString &clientName,
                                   DockerContainer container)
{
    if (m_clients) {
        m_clients->appendClient(serverId, clientId, clientName, container);
        return;
    }
    qWarning() << "UsersController: no client added to" << container << "- server management is not available";
}

void UsersController::renameClient(const QString &serverId, int row, const QString &userName,
                                   DockerContainer container, bool)
{
    if (m_clients) {
        if (m_clients->renameClient(serverId, row, userName, container) == ErrorCode::NoError)
            emit clientRenamed(row, userName);
        return;
    }
    qWarning() << "UsersController: client" << row << "of" << container
               << "not renamed - server management is not available";
}

void UsersController::revokeClient(const QString &serverId, const ContainerConfig &containerConfig,
                                   DockerContainer container)
{
    if (m_clients) {
        finishRevocation(m_clients->revokeClient(serverId, containerConfig, container), serverId, container);
        return;
    }
    qWarning() << "UsersController: no client of" << container << "revoked - server management is not available";
    emit revokeFinished(m_standInError);
}

void UsersController::revokeClient(const QString &serverId, int index, DockerContainer container)
{
    if (m_clients) {
        finishRevocation(m_clients->revokeClient(serverId, index, container), serverId, container);
        return;
    }
    qWarning() << "UsersController: client" << index << "of" << container
               << "not revoked - server management is not available";
    emit revokeFinished(m_standInError);
}

void UsersController::finishRevocation(ErrorCode error, const QString &serverId, DockerContainer container)
{
    // The table lost a row: the list shows what is left.
    if (error == ErrorCode::NoError)
        emit clientsUpdated(m_clients->clients(serverId, container));
    emit revokeFinished(error);
}

void UsersController::updateClients(const QString &serverId, DockerContainer container)
{
    emit clientsUpdated(m_clients ? m_clients->clients(serverId, container) : QJsonArray());
}

} // namespace corvel
