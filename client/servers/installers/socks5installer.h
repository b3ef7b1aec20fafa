#pragma once

#include "client/servers/installers/installerbase.h"

namespace corvel {

// A new SOCKS5 container gets the user "proxy_user" and a fresh password;
// an installed one gives back the account of its 3proxy configuration.
class Socks5Installer : public InstallerBase
{
    Q_OBJECT
public:
    explicit Socks5Installer(QObject *parent = nullptr);

    ContainerConfig createDefaultConfig(DockerContainer container, int port, TransportProto transportProto) override;
    // A read that fails by SSH ends with its code; a missing file, or one
    // without an account, keeps the account with NoError.
    ErrorCode extractConfigFromContainer(DockerContainer container, const ServerCredentials &credentials,
                                         SshSession *session, ContainerConfig &config) override;
};

} // namespace corvel
