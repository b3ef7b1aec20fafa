#pragma once

#include "client/servers/installers/installerbase.h"

namespace corvel {

// Reads the onion address of the Tor website container back as its site.
class TorInstaller : public InstallerBase
{
    Q_OBJECT
public:
    explicit TorInstaller(QObject *parent = nullptr);

    ErrorCode extractConfigFromContainer(DockerContainer container, const ServerCredentials &credentials,
                                         SshSession *session, ContainerConfig &config) override;
};

} // namespace corvel
