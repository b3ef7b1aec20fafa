#include "client/servers/controllers/userscontroller.h"

#include <QDebug>

namespace corvel {

UsersController::UsersController(SecureServersRepository *serversRepository, QObject *parent)
    : QObject(parent), m_serversRepository(serversRepository)
{
}

void UsersController::appendClient(const QString &, const QString &, const QString &, DockerContainer container)
{
    qWarning() << "UsersController: no client added to" << container << "- server management is not available";
}

void UsersController::renameClient(const QString &, int row, const QString &, DockerContainer container, bool)
{
    qWarning() << "UsersController: client" << row << "of" << container
               << "not renamed - server management is not available";
}

void UsersController::revokeClient(const QString &, const ContainerConfig &, DockerContainer container)
{
    qWarning() << "UsersController: no client of" << container << "revoked - server management is not available";
    emit revokeFinished(m_standInError);
}

void UsersController::revokeClient(const QString &, int index, DockerContainer container)
{
    qWarning() << "UsersController: client" << index << "of" << container
               << "not revoked - server management is not available";
    emit revokeFinished(m_standInError);
}

void UsersController::updateClients(const QString &, DockerContainer)
{
    emit clientsUpdated(QJsonArray());
}

} // namespace corvel
