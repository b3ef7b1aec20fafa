#pragma once

#include <QByteArray>

#include "client/config/configurators/configuratorbase.h"

namespace corvel {

// Issues an IKEv2 client certificate from the IPsec container's NSS
// database and packs it, as PKCS#12, into the client configuration.
class Ikev2Configurator : public ConfiguratorBase
{
    Q_OBJECT
public:
    struct ConnectionData
    {
        QByteArray clientCert; // PKCS#12 file as read from the container
        QByteArray caCert;
        QString clientId;      // also the certificate's nickname, common name and user name
        QString password;      // of the PKCS#12 file: always empty
        QString host;
    };

    explicit Ikev2Configurator(SshSession *sshSession, QObject *parent = nullptr);

    ProtocolConfig createConfig(const ServerCredentials &credentials, DockerContainer container,
                                const ContainerConfig &containerConfig, const DnsPair &dns,
                                ErrorCode &errorCode) override;

    // Indented JSON with the keys "cert", "hostName", "password", "userName".
    static QString genIkev2Config(const ConnectionData &connectionData);

private:
    ConnectionData prepareServerConfig(const ServerCredentials &credentials, DockerContainer container,
                                       ErrorCode &errorCode);
};

} // namespace corvel
