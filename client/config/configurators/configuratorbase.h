#pragma once

#include <QObject>

#include "client/config/configurators/connectionsettings.h"
#include "common/core/containers.h"
#include "common/core/errorcode.h"
#include "common/model/containerconfig.h"
#include "common/model/protocolconfig.h"
#include "common/model/servercredentials.h"

namespace corvel {

class SshSession;

// Turns a server's container configuration into the client configuration of
// one protocol: issues a new client on a self-hosted server, and adapts a
// stored client configuration for a local connection or for export. Runs on
// its caller's thread and blocks it for every SSH command.
class ConfiguratorBase : public QObject
{
    Q_OBJECT
public:
    // The session is not owned; null when only the local adaptation is used.
    explicit ConfiguratorBase(SshSession *sshSession, QObject *parent = nullptr);

    // On failure errorCode is set and the result has no client part.
    virtual ProtocolConfig createConfig(const ServerCredentials &credentials, DockerContainer container,
                                        const ContainerConfig &containerConfig, const DnsPair &dns,
                                        ErrorCode &errorCode) = 0;
    virtual ProtocolConfig processConfigWithLocalSettings(const ConnectionSettings &settings,
                                                          ProtocolConfig protocolConfig);
    virtual ProtocolConfig processConfigWithExportSettings(const DnsPair &dns, ProtocolConfig protocolConfig);

    // Fills "$PRIMARY_DNS" and "$SECONDARY_DNS" in the client's native text.
    // Only IPv4 address texts are filled in: with any other text the
    // configuration is left unchanged and the answer is false.
    static bool processConfigWithDnsSettings(const DnsPair &dns, ProtocolConfig &protocolConfig);
    // Whether both texts are IPv4 addresses that may enter a configuration.
    static bool isUsableDnsPair(const DnsPair &dns);

protected:
    SshSession *sshSession() const { return m_sshSession; }

private:
    SshSession *m_sshSession = nullptr;
};

} // namespace corvel
