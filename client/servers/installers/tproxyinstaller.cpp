/*
 * Rebuilds a TProxy configuration from three files in the container and writes the client's
 * snapshot, which is one of those three. Reading works on a copy that replaces the caller's
 * configuration only at the end.
 */
#include "client/servers/installers/tproxyinstaller.h"

#include "client/servers/installers/messengerreadback.h"

namespace corvel {

using namespace messengerreadback;

TProxyInstaller::TProxyInstaller(QObject *parent) : InstallerBase(parent) {}

ErrorCode TProxyInstaller::extractConfigFromContainer(DockerContainer container, const ServerCredentials &credentials,
                                                      SshSession *session, ContainerConfig &config)
{
    const TProxyProtocolConfig *current = config.getTProxyProtocolConfig();
    // A call that does not apply counts as success and leaves the configuration alone.
    if (container != DockerContainer::TProxy || !session || !current)
        return ErrorCode::NoError;

    TProxyProtocolConfig read = *current;
    ContainerFiles files(session, credentials, container);
    overlaySnapshot(files.read(QStringLiteral("/data/corvel-tproxy-client.json")), read);
    applySecretFile(files.read(QStringLiteral("/data/secret")), read.secret);
    applyTProxyMeta(files.read(QStringLiteral("/data/tproxy-meta")), read);
    // One check after all three reads is enough, because whatever was applied so far sits in the
    // copy and is dropped here.
    if (files.error() != ErrorCode::NoError)
        return files.error();
    // The links are filled last, from the merged settings.
    fillTProxyLinks(read);
    config.protocolConfig = read;
    return ErrorCode::NoError;
}

void TProxyInstaller::uploadClientSettingsSnapshot(SshSession *session, const ServerCredentials &credentials,
                                                   DockerContainer container, const ContainerConfig &config)
{
    // This path must stay the same as the one extractConfigFromContainer reads.
    if (const TProxyProtocolConfig *tproxy = config.getTProxyProtocolConfig())
        uploadSnapshot(session, credentials, container, tproxy->toJson(),
                       QStringLiteral("/data/corvel-tproxy-client.json"), "TProxyInstaller");
}

void TProxyInstaller::discoverPorts(const QString &containerLine, TProxyProtocolConfig &config)
{
    discoverTProxyPorts(containerLine, config);
}

} // namespace corvel
