#pragma once

#include <QJsonArray>
#include <QObject>
#include <QString>

#include "client/servers/controllers/clientsstandin.h"
#include "common/core/containers.h"
#include "common/core/errorcode.h"
#include "common/model/containerconfig.h"

class SecureServersRepository;

namespace corvel {

// The clients of a container on a user's own server. Until the management
// over SSH is built it answers as a client that cannot reach the server:
// listings are empty, and every change is refused with one log line (a
// revocation also with revokeFinished carrying the refusal); nothing is
// written to a server or to the stored list.
class UsersController : public QObject
{
    Q_OBJECT
public:
    explicit UsersController(SecureServersRepository *serversRepository, QObject *parent = nullptr);

    // What a refused operation reports; tests script other answers.
    void setStandInError(ErrorCode error) { m_standInError = error; }
    // What the clients table answers instead; null refuses again. The caller
    // keeps it alive.
    void setClientsStandIn(ClientsStandIn *clients) { m_clients = clients; }

public slots:
    void appendClient(const QString &serverId, const QString &clientId, const QString &clientName,
                      DockerContainer container);
    void renameClient(const QString &serverId, int row, const QString &userName, DockerContainer container,
                      bool addTimeStamp = false);
    void revokeClient(const QString &serverId, const ContainerConfig &containerConfig, DockerContainer container);
    void revokeClient(const QString &serverId, int index, DockerContainer container);
    void updateClients(const QString &serverId, DockerContainer container);

signals:
    void clientsUpdated(QJsonArray clients);
    void clientRenamed(int row, QString newName);
    void revokeFinished(ErrorCode errorCode);
    void adminConfigRevoked(QString serverId, DockerContainer container);

private:
    void finishRevocation(ErrorCode error, const QString &serverId, DockerContainer container);

    SecureServersRepository *m_serversRepository;
    ErrorCode m_standInError = ErrorCode::InternalError;
    ClientsStandIn *m_clients = nullptr;
};

} // namespace corvel
