/*
 * Fetches the onion hostname that Tor keeps inside the container and hands it to applyTorHostname.
 * The only contact with the server is one script run over the given session, and its output is
 * parsed after the run succeeds.
 */
#include "client/servers/installers/torinstaller.h"

#include "client/remotehost/ssh/sshsession.h"
#include "client/servers/installers/accountreadback.h"
#include "common/core/containerprops.h"

namespace corvel {

TorInstaller::TorInstaller(QObject *parent) : InstallerBase(parent) {}

ErrorCode TorInstaller::extractConfigFromContainer(DockerContainer container, const ServerCredentials &credentials,
                                                   SshSession *session, ContainerConfig &config)
{
    if (!session)
        return ErrorCode::InternalError;
    const QString command = QStringLiteral("sudo docker exec -i %1 sh -c 'cat /var/lib/tor/hidden_service/hostname'")
                                .arg(ContainerProps::containerToString(container));
    // Standard output only: what cat says on standard error is no address.
    QString output;
    const SshSession::OutputCallback collect = [&output](const QString &chunk, libssh::Client &) {
        output += chunk + u'\n';
        return ErrorCode::NoError;
    };
    // The callback writes into the local output, so it must not be called after this method
    // returns.
    const ErrorCode error = session->runScript(credentials, command, collect, {});
    if (error != ErrorCode::NoError)
        return error;
    TorProtocolConfig *tor = config.getTorProtocolConfig();
    // Without a Tor configuration the text is still parsed, into a throwaway object, so the caller
    // gets the parser's result code.
    if (!tor) {
        TorProtocolConfig ignored;
        return applyTorHostname(output, ignored);
    }
    return applyTorHostname(output, *tor);
}

} // namespace corvel
