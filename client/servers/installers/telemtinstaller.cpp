/*
 * Rebuilds a Telemt configuration from three files in its container and stores the client's
 * snapshot there. The files are applied in turn to a copy, and the copy replaces the stored
 * configuration only when no read has failed.
 */
#include "client/servers/installers/telemtinstaller.h"

#include "client/servers/installers/messengerreadback.h"

namespace corvel {

using namespace messengerreadback;

TelemtInstaller::TelemtInstaller(QObject *parent) : InstallerBase(parent) {}

ErrorCode TelemtInstaller::extractConfigFromContainer(DockerContainer container, const ServerCredentials &credentials,
                                                      SshSession *session, ContainerConfig &config)
{
    const TelemtProtocolConfig *current = config.getTelemtProtocolConfig();
    if (container != DockerContainer::Telemt || !session || !current)
        return ErrorCode::NoError;

    TelemtProtocolConfig read = *current;
    ContainerFiles files(session, credentials, container);
    // All three sources write to the same copy, so their order decides which one prevails where
    // two set the same field.
    overlaySnapshot(files.read(QStringLiteral("/data/corvel-telemt-client.json")), read);
    applySecretFile(files.read(QStringLiteral("/data/secret")), read.secret);
    applyTelemtToml(files.read(QStringLiteral("/data/config.toml")), read);
    // One check after the last read is enough, because ContainerFiles keeps its first error and
    // gives empty bytes from then on.
    if (files.error() != ErrorCode::NoError)
        return files.error();
    config.protocolConfig = read;
    return ErrorCode::NoError;
}

void TelemtInstaller::uploadClientSettingsSnapshot(SshSession *session, const ServerCredentials &credentials,
                                                   DockerContainer container, const ContainerConfig &config)
{
    // This is the file the read-back starts with, so both paths have to change together.
    if (const TelemtProtocolConfig *telemt = config.getTelemtProtocolConfig())
        uploadSnapshot(session, credentials, container, telemt->toJson(),
                       QStringLiteral("/data/corvel-telemt-client.json"), "TelemtInstaller");
}

} // namespace corvel
