/*
 * Fetches server.conf from the OpenVPN container and passes its text to applyOpenVpnServerConf,
 * which changes the stored server settings in place. Those settings are touched only after the
 * read succeeded and gave some text.
 */
#include "client/servers/installers/openvpninstaller.h"

#include "client/remotehost/ssh/sshsession.h"
#include "client/servers/installers/openvpnserverreadback.h"

namespace corvel {

OpenVpnInstaller::OpenVpnInstaller(QObject *parent) : InstallerBase(parent) {}

ErrorCode OpenVpnInstaller::extractConfigFromContainer(DockerContainer container, const ServerCredentials &credentials,
                                                       SshSession *session, ContainerConfig &config)
{
    if (!session)
        return ErrorCode::InternalError;
    ErrorCode error = ErrorCode::NoError;
    const QByteArray text = session->getTextFileFromContainer(container, credentials,
                                                              QStringLiteral("/opt/corvel/openvpn/server.conf"), error);
    // The error must be looked at before the text, since empty text alone is taken as a missing
    // file and ends with NoError.
    if (error != ErrorCode::NoError)
        return error;
    // A missing file reads as empty text and says nothing about the server.
    if (text.trimmed().isEmpty())
        return ErrorCode::NoError;
    // Without an OpenVPN configuration to fill, the text is dropped and the call still succeeds.
    if (OpenVpnProtocolConfig *openVpn = config.getOpenVpnProtocolConfig())
        applyOpenVpnServerConf(QString::fromUtf8(text), openVpn->serverConfig);
    return ErrorCode::NoError;
}

} // namespace corvel
