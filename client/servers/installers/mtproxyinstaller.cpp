/*
 * Rebuilds an MTProxy configuration from the files in its container, stores the client's snapshot
 * there and queries a running container's state. Reading back works on a copy that passes through
 * the sources in turn and replaces the stored configuration only after the last read succeeded.
 * The diagnostics query runs the command from mtproxydiagnostics and hands the collected output to
 * its parser.
 */
#include "client/servers/installers/mtproxyinstaller.h"

#include "client/remotehost/ssh/sshsession.h"
#include "client/servers/installers/messengerreadback.h"
#include "client/servers/installers/mtproxydiagnostics.h"

namespace corvel {

using namespace messengerreadback;

MtProxyInstaller::MtProxyInstaller(QObject *parent) : InstallerBase(parent) {}

ErrorCode MtProxyInstaller::extractConfigFromContainer(DockerContainer container, const ServerCredentials &credentials,
                                                       SshSession *session, ContainerConfig &config)
{
    const MtProxyProtocolConfig *current = config.getMtProxyProtocolConfig();
    // Nothing to read back is not an error here: the configuration stays as it was.
    if (container != DockerContainer::MtProxy || !session || !current)
        return ErrorCode::NoError;

    MtProxyProtocolConfig read = *current;
    ContainerFiles files(session, credentials, container);
    overlaySnapshot(files.read(QStringLiteral("/data/corvel-mtproxy-client.json")), read);
    applySecretFile(files.read(QStringLiteral("/data/secret")), read.secret);
    const QByteArray meta = files.read(QStringLiteral("/data/mtproxy-meta"));
    // After a failed read the meta bytes are empty and would look like a file without a mode, so
    // the error is checked before the start script is considered.
    if (files.error() == ErrorCode::NoError && !applyMtProxyMeta(meta, read))
        applyMtProxyStartScript(QString::fromUtf8(files.read(QStringLiteral("/opt/corvel/start.sh"))), read);
    // Checked again because the start script's own read may have failed.
    if (files.error() != ErrorCode::NoError)
        return files.error();
    config.protocolConfig = read;
    return ErrorCode::NoError;
}

void MtProxyInstaller::uploadClientSettingsSnapshot(SshSession *session, const ServerCredentials &credentials,
                                                    DockerContainer container, const ContainerConfig &config)
{
    // The path must stay the one extractConfigFromContainer reads, or the snapshot is never found
    // again.
    if (const MtProxyProtocolConfig *mtProxy = config.getMtProxyProtocolConfig())
        uploadSnapshot(session, credentials, container, mtProxy->toJson(),
                       QStringLiteral("/data/corvel-mtproxy-client.json"), "MtProxyInstaller");
}

ErrorCode MtProxyInstaller::queryDiagnostics(SshSession *session, const ServerCredentials &credentials,
                                             DockerContainer container, int port,
                                             MtProxyContainerDiagnostics &diagnostics)
{
    // Reset first, so after a failure the caller sees the defaults, with clientsConnected at -1,
    // and no figures from an earlier query.
    diagnostics = MtProxyContainerDiagnostics();
    if (container != DockerContainer::MtProxy && container != DockerContainer::Telemt)
        return ErrorCode::InternalError;
    if (!session)
        return ErrorCode::InternalError;
    QString output;
    // Chunks are joined as they come and parsed only after the run, so a line split between two
    // chunks is whole again.
    const SshSession::OutputCallback collect = [&output](const QString &chunk, libssh::Client &) {
        output += chunk;
        return ErrorCode::NoError;
    };
    const ErrorCode error = session->runScript(credentials, mtproxydiagnostics::command(container, port), collect, {});
    if (error != ErrorCode::NoError)
        return error;
    mtproxydiagnostics::read(output, diagnostics);
    return ErrorCode::NoError;
}

} // namespace corvel
