#pragma once

#include "client/servers/installers/installerbase.h"
#include "client/servers/installers/mtproxycontainerdiagnostics.h"

namespace corvel {

// Reads an MTProxy container's settings back from the client's snapshot,
// the secret file and the configure script's meta file (or, without a mode
// there, the start script); uploads the snapshot; and reports the live state
// of an MTProxy or Telemt container.
class MtProxyInstaller : public InstallerBase
{
    Q_OBJECT
public:
    explicit MtProxyInstaller(QObject *parent = nullptr);

    // A read that fails by SSH ends with its code and changes nothing; a
    // missing, empty or unreadable file keeps the fields it would set.
    ErrorCode extractConfigFromContainer(DockerContainer container, const ServerCredentials &credentials,
                                         SshSession *session, ContainerConfig &config) override;

    static void uploadClientSettingsSnapshot(SshSession *session, const ServerCredentials &credentials,
                                             DockerContainer container, const ContainerConfig &config);
    // InternalError, with nothing sent, for any other kind than MtProxy and Telemt.
    static ErrorCode queryDiagnostics(SshSession *session, const ServerCredentials &credentials,
                                      DockerContainer container, int port, MtProxyContainerDiagnostics &diagnostics);
};

} // namespace corvel
