#pragma once

#include <QJsonArray>
#include <QString>

#include "common/core/containers.h"
#include "common/core/errorcode.h"
#include "common/model/containerconfig.h"

namespace corvel {

// What the users controller's clients table answers until it is read and
// written over SSH: a test puts the table, answers and waits here. Calls
// come on whatever thread the users controller is called on.
class ClientsStandIn
{
public:
    virtual ~ClientsStandIn() = default;

    virtual QJsonArray clients(const QString &serverId, DockerContainer container) = 0;
    virtual ErrorCode appendClient(const QString &serverId, const QString &clientId, const QString &clientName,
                                   DockerContainer container) = 0;
    virtual ErrorCode renameClient(const QString &serverId, int row, const QString &clientName,
                                   DockerContainer container) = 0;
    virtual ErrorCode revokeClient(const QString &serverId, int row, DockerContainer container) = 0;
    virtual ErrorCode revokeClient(const QString &serverId, const ContainerConfig &containerConfig,
                                   DockerContainer container) = 0;
};

} // namespace corvel
