#pragma once

#include "client/servers/installers/installerbase.h"

namespace corvel {

// A new SFTP container gets the user "sftp_user" and a fresh password; an
// installed one gives back the account it was started with.
class SftpInstaller : public InstallerBase
{
    Q_OBJECT
public:
    explicit SftpInstaller(QObject *parent = nullptr);

    ContainerConfig createDefaultConfig(DockerContainer container, int port, TransportProto transportProto) override;
    ErrorCode extractConfigFromContainer(DockerContainer container, const ServerCredentials &credentials,
                                         SshSession *session, ContainerConfig &config) override;
};

} // namespace corvel
