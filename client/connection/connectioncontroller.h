#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include "client/config/configurators/connectionsettings.h"
#include "client/connection/protocol/connectionstate.h"
#include "common/core/containers.h"
#include "common/core/errorcode.h"
#include "common/model/containerconfig.h"

class SecureServersRepository;
class SecureAppSettingsRepository;

namespace corvel {

class ProcessList;
class VpnConnection;

// The GUI thread's front of the connection path: checks whether a stored
// server can be connected to, builds the request's configuration, sends the
// server's pre-connect payloads and posts numbered requests to the
// connection on the worker thread. It never touches the tunnel itself.
class ConnectionController : public QObject
{
    Q_OBJECT
public:
    ConnectionController(SecureServersRepository *serversRepository, SecureAppSettingsRepository *appSettingsRepository,
                         VpnConnection *vpnConnection, QObject *parent = nullptr);

    // Tests give a fixed process list; the product looks at the system's.
    void setProcessList(const ProcessList *processes) { m_processes = processes; }

    ErrorCode checkConnectionPossibility(const QString &serverId) const;
    // The setting of the server that this build's proxy engine cannot carry,
    // in words; empty when there is none.
    QString refusedSetting(const QString &serverId) const;
    ErrorCode openConnection(const QString &serverId);
    // The user's own disconnect: the only request that lifts the kill
    // switch's block.
    void disconnectByUser();
    // Ends the tunnel for any other reason; the block stays.
    void stopTunnelKeepingBlock();
    bool isConnected() const;
    ErrorCode getLastConnectionError() const;
    // Why the last open request refused its OpenVPN profile, in the window's words.
    QString lastProfileRefusalText() const { return m_lastProfileRefusal; }
    void setConnectionState(Vpn::ConnectionState state);
    void requestKillSwitchModeChange(bool enabled);

    // The request's configuration; an empty object for a service that is no
    // tunnel (such as Sftp).
    QJsonObject createVpnConfiguration(const DnsPair &dns, bool isApiConfig, const QString &hostName,
                                       const QString &description, int configVersion,
                                       const ContainerConfig &containerConfig, DockerContainer container) const;
    ErrorCode checkOpenVpnProfile(const QJsonObject &configuration);
    ErrorCode prepareVpnConfiguration(const QString &serverId, QJsonObject *configuration, DockerContainer *container) const;

signals:
    void connectionStateChanged(Vpn::ConnectionState state);
    void openConnectionRequested(QString serverId, corvel::DockerContainer container, QJsonObject vpnConfiguration,
                                 qulonglong intent);
    void disconnectByUserRequested(qulonglong intent);
    void stopTunnelRequested(qulonglong intent);
    void killSwitchModeChangedRequested(bool enabled);
    // Forwarded from the connection for the window.
    void connectionNotice(QString text);
    // Forwarded from the connection: whether the service keeps the kill
    // switch's block, which only the user's disconnect lifts.
    void killSwitchHeldChanged(bool held);
    // Forwarded from the connection: whether that block is another user's.
    void heldBlockOwnerChanged(bool anotherUsers);
    // The service answers again after it was lost or started again.
    void serviceReturned();

private:
    SecureServersRepository *m_serversRepository;
    SecureAppSettingsRepository *m_appSettingsRepository;
    QPointer<VpnConnection> m_vpnConnection;
    const ProcessList *m_processes;
    QString m_lastProfileRefusal;
};

} // namespace corvel
