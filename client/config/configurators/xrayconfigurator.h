#pragma once

#include <QJsonObject>

#include "client/config/configurators/configuratorbase.h"

namespace corvel {

// Builds the Xray client document (a local SOCKS inbound and one VLESS
// outbound) from a container's server settings and, on a self-hosted
// server, keeps the container's "server.json": written once at set-up, a
// new VLESS client added (and the container restarted) for every new client.
class XrayConfigurator : public ConfiguratorBase
{
    Q_OBJECT
public:
    explicit XrayConfigurator(SshSession *sshSession, QObject *parent = nullptr);

    ProtocolConfig createConfig(const ServerCredentials &credentials, DockerContainer container,
                                const ContainerConfig &containerConfig, const DnsPair &dns,
                                ErrorCode &errorCode) override;
    ProtocolConfig processConfigWithLocalSettings(const ConnectionSettings &settings,
                                                  ProtocolConfig protocolConfig) override;

    // After the container's configure script made its keys and before it is
    // started; containerConfig gets the first client's configuration.
    ErrorCode writeServerConfigForSetup(const ServerCredentials &credentials, DockerContainer container,
                                        ContainerConfig &containerConfig);

    // Points a stored client document at this machine: an inbound listening
    // on the old in-container address listens on loopback, a browser
    // user-agent stored as fingerprint becomes "chrome". Nothing else moves.
    static QString prepareDocumentForLocalUse(const QString &document);

private:
    ErrorCode applyServerSettings(const ServerCredentials &credentials, DockerContainer container,
                                  ContainerConfig &containerConfig, const DnsPair &dns, QString *clientId);
    XrayProtocolConfig buildClientProtocolConfig(const QString &hostName, DockerContainer container,
                                                 const ServerCredentials &credentials, const XrayServerConfig &server,
                                                 const QString &clientId, ErrorCode &errorCode,
                                                 QString publicKey, QString shortId);
    ErrorCode readRealityKeyFiles(DockerContainer container, const ServerCredentials &credentials,
                                  QString &publicKey, QString &shortId);
    ErrorCode readContainerKeyFile(DockerContainer container, const ServerCredentials &credentials,
                                   const QString &path, QString &text);
    ErrorCode uploadServerConfigAndRestart(const ServerCredentials &credentials, DockerContainer container,
                                           const QJsonObject &serverConfig, const DnsPair &dns);
};

} // namespace corvel
