#pragma once

#include <QString>

#include "client/servers/installers/mtproxycontainerdiagnostics.h"
#include "common/core/containers.h"
#include "common/core/errorcode.h"
#include "common/model/containerconfig.h"

namespace corvel {

// What the install controller's operations on one installed container do
// until they work over SSH: a test puts its own answers, waits and record
// writes here. Calls come on whatever thread the install controller is
// called on.
class ContainerOperationsStandIn
{
public:
    virtual ~ContainerOperationsStandIn() = default;

    virtual ErrorCode updateServerConfig(const QString &serverId, DockerContainer container,
                                         const ContainerConfig &oldConfig, const ContainerConfig &newConfig) = 0;
    virtual ErrorCode updateClientConfig(const QString &serverId, DockerContainer container,
                                         const ContainerConfig &config) = 0;
    virtual ErrorCode removeContainer(const QString &serverId, DockerContainer container) = 0;
    virtual ErrorCode setContainerEnabled(const QString &serverId, DockerContainer container, bool enabled) = 0;
    virtual ErrorCode queryDockerContainerStatus(const QString &serverId, DockerContainer container,
                                                 int &status) = 0;
    virtual ErrorCode queryContainerDiagnostics(const QString &serverId, DockerContainer container, int port,
                                                MtProxyContainerDiagnostics &diagnostics) = 0;
    virtual QString fetchDockerContainerSecret(const QString &serverId, DockerContainer container) = 0;
    virtual void clearCachedProfile(const QString &serverId, DockerContainer container) = 0;
};

} // namespace corvel
