#pragma once

#include "client/servers/installers/installerbase.h"

namespace corvel {

// Reads an Xray or SSXray container's server.json back into the server part
// of its Xray configuration.
class XrayInstaller : public InstallerBase
{
    Q_OBJECT
public:
    explicit XrayInstaller(QObject *parent = nullptr);

    ErrorCode extractConfigFromContainer(DockerContainer container, const ServerCredentials &credentials,
                                         SshSession *session, ContainerConfig &config) override;
};

} // namespace corvel
