/*
 * Fetches server.json from the container and passes its text to applyXrayServerJson, which does
 * all the parsing and decides the final result.
 */
#include "client/servers/installers/xrayinstaller.h"

#include "client/remotehost/ssh/sshsession.h"
#include "client/servers/installers/xrayserverreadback.h"

namespace corvel {

XrayInstaller::XrayInstaller(QObject *parent) : InstallerBase(parent) {}

ErrorCode XrayInstaller::extractConfigFromContainer(DockerContainer container, const ServerCredentials &credentials,
                                                    SshSession *session, ContainerConfig &config)
{
    if (!session)
        return ErrorCode::InternalError;
    ErrorCode error = ErrorCode::NoError;
    const QByteArray json = session->getTextFileFromContainer(container, credentials,
                                                              QStringLiteral("/opt/corvel/xray/server.json"), error);
    // Checked before parsing, so a failed read returns its own code and not the parser's
    // InternalError.
    if (error != ErrorCode::NoError)
        return error;
    return applyXrayServerJson(json, config);
}

} // namespace corvel
