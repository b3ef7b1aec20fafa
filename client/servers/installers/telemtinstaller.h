#pragma once

#include "client/servers/installers/installerbase.h"

namespace corvel {

// Reads a Telemt container's settings back from the client's snapshot, the
// secret file and the proxy's config.toml; uploads the snapshot.
class TelemtInstaller : public InstallerBase
{
    Q_OBJECT
public:
    explicit TelemtInstaller(QObject *parent = nullptr);

    // A read that fails by SSH ends with its code and changes nothing.
    ErrorCode extractConfigFromContainer(DockerContainer container, const ServerCredentials &credentials,
                                         SshSession *session, ContainerConfig &config) override;

    static void uploadClientSettingsSnapshot(SshSession *session, const ServerCredentials &credentials,
                                             DockerContainer container, const ContainerConfig &config);
};

} // namespace corvel
