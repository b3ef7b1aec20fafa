/*
 * Gives a new SOCKS5 container a generated account and takes the account of an installed one from
 * its 3proxy.cfg. The configuration is changed in place, and only when the file was read without
 * error and is not blank.
 */
#include "client/servers/installers/socks5installer.h"

#include "client/remotehost/ssh/sshsession.h"
#include "client/servers/installers/accountreadback.h"

namespace corvel {

Socks5Installer::Socks5Installer(QObject *parent) : InstallerBase(parent) {}

ContainerConfig Socks5Installer::createDefaultConfig(DockerContainer container, int port, TransportProto transportProto)
{
    // The base class builds the configuration first, since the account is written into the SOCKS5
    // part that it holds.
    ContainerConfig config = InstallerBase::createDefaultConfig(container, port, transportProto);
    setGeneratedAccount(config.getSocks5ProxyProtocolConfig(), QStringLiteral("proxy_user"));
    return config;
}

ErrorCode Socks5Installer::extractConfigFromContainer(DockerContainer container, const ServerCredentials &credentials,
                                                      SshSession *session, ContainerConfig &config)
{
    Socks5ProxyProtocolConfig *socks = config.getSocks5ProxyProtocolConfig();
    // Another container kind, no session or no SOCKS5 part means there is nothing to read back,
    // and that counts as success.
    if (container != DockerContainer::Socks5Proxy || !session || !socks)
        return ErrorCode::NoError;
    ErrorCode error = ErrorCode::NoError;
    const QByteArray text = session->getTextFileFromContainer(
        container, credentials, QStringLiteral("/usr/local/3proxy/conf/3proxy.cfg"), error);
    // Keeping the account after a lost connection would store a proxy
    // without it, and the next update would run it without authentication.
    if (error != ErrorCode::NoError)
        return error;
    // A blank file, which is also how a missing one reads, leaves the account untouched.
    if (!text.trimmed().isEmpty())
        applySocks5Config(QString::fromUtf8(text), *socks);
    return ErrorCode::NoError;
}

} // namespace corvel
