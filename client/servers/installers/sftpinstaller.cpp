/*
 * Gives a new SFTP container a generated account and recovers the account of an installed one from
 * the command its container was started with. That command comes from docker inspect on the host,
 * so no file inside the container is read. The parsing and its result code are left to
 * applySftpCommand.
 */
#include "client/servers/installers/sftpinstaller.h"

#include "client/remotehost/ssh/sshsession.h"
#include "client/servers/installers/accountreadback.h"
#include "common/core/containerprops.h"

namespace corvel {

SftpInstaller::SftpInstaller(QObject *parent) : InstallerBase(parent) {}

ContainerConfig SftpInstaller::createDefaultConfig(DockerContainer container, int port, TransportProto transportProto)
{
    ContainerConfig config = InstallerBase::createDefaultConfig(container, port, transportProto);
    setGeneratedAccount(config.getSftpProtocolConfig(), QStringLiteral("sftp_user"));
    return config;
}

ErrorCode SftpInstaller::extractConfigFromContainer(DockerContainer container, const ServerCredentials &credentials,
                                                    SshSession *session, ContainerConfig &config)
{
    if (!session)
        return ErrorCode::InternalError;
    const QString command = QStringLiteral("sudo docker inspect --format '{{.Config.Cmd}}' %1")
                                .arg(ContainerProps::containerToString(container));
    QString output;
    // One collector serves both callbacks, and the line feed after each chunk keeps the text of
    // separate chunks from running together.
    const SshSession::OutputCallback collect = [&output](const QString &chunk, libssh::Client &) {
        output += chunk + u'\n';
        return ErrorCode::NoError;
    };
    const ErrorCode error = session->runScript(credentials, command, collect, collect);
    if (error != ErrorCode::NoError)
        return error;
    // Stands in when the configuration holds no SFTP part, so the output is still parsed and its
    // result code returned while the account read is thrown away.
    SftpProtocolConfig ignored;
    SftpProtocolConfig *sftp = config.getSftpProtocolConfig();
    return applySftpCommand(output, sftp ? *sftp : ignored);
}

} // namespace corvel
