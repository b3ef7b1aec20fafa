#pragma once

#include "client/servers/installers/installerbase.h"

namespace corvel {

// Reads a TProxy container's settings back from the client's snapshot, the
// secret file and the configure script's meta file, and fills the share
// links; uploads the snapshot.
class TProxyInstaller : public InstallerBase
{
    Q_OBJECT
public:
    explicit TProxyInstaller(QObject *parent = nullptr);

    // A read that fails by SSH ends with its code and changes nothing.
    ErrorCode extractConfigFromContainer(DockerContainer container, const ServerCredentials &credentials,
                                         SshSession *session, ContainerConfig &config) override;

    static void uploadClientSettingsSnapshot(SshSession *session, const ServerCredentials &credentials,
                                             DockerContainer container, const ContainerConfig &config);
    // The published ports that one line of the server's container list shows.
    static void discoverPorts(const QString &containerLine, TProxyProtocolConfig &config);
};

} // namespace corvel
