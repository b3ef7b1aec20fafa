#pragma once

#include "client/config/configurators/configuratorbase.h"

namespace corvel {

// The working record of one client issued on an OpenVPN server.
struct OpenVpnConnectionData
{
    QString clientId;
    QString request;    // PEM certificate request
    QString privateKey; // PEM private key, made here and never sent
    QString clientCert;
    QString caCert;
    QString taKey;
};

// Issues OpenVPN clients on a self-hosted server (the key stays on this
// machine, the container's easy-rsa signs the request) and adapts stored
// profiles to the local routing settings or for export.
class OpenVpnConfigurator : public ConfiguratorBase
{
    Q_OBJECT
public:
    explicit OpenVpnConfigurator(SshSession *sshSession, QObject *parent = nullptr);

    ProtocolConfig createConfig(const ServerCredentials &credentials, DockerContainer container,
                                const ContainerConfig &containerConfig, const DnsPair &dns,
                                ErrorCode &errorCode) override;
    // Strict UDP profiles are used as they are while split tunnelling is off.
    ProtocolConfig processConfigWithLocalSettings(const ConnectionSettings &settings,
                                                  ProtocolConfig protocolConfig) override;
    ProtocolConfig processConfigWithExportSettings(const DnsPair &dns, ProtocolConfig protocolConfig) override;

    // A new client id with its key and request; request and key are empty
    // when OpenSSL failed.
    static OpenVpnConnectionData createCertRequest();

private:
    OpenVpnConnectionData prepareOpenVpnConfig(const ServerCredentials &credentials, DockerContainer container,
                                               const DnsPair &dns, ErrorCode &errorCode);
    ErrorCode signCert(DockerContainer container, const ServerCredentials &credentials, const DnsPair &dns,
                       const QString &clientId);
};

} // namespace corvel
