#pragma once

#include "client/servers/installers/installerbase.h"

namespace corvel {

// Reads the subnet, cipher, hash and the ncp-disable and tls-auth settings
// back from the OpenVPN container's server.conf.
class OpenVpnInstaller : public InstallerBase
{
    Q_OBJECT
public:
    explicit OpenVpnInstaller(QObject *parent = nullptr);

    ErrorCode extractConfigFromContainer(DockerContainer container, const ServerCredentials &credentials,
                                         SshSession *session, ContainerConfig &config) override;
};

} // namespace corvel
