#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

#include "client/config/export/exportedconfig.h"
#include "client/config/export/exportkeyrecords.h"
#include "common/core/containers.h"
#include "common/core/errorcode.h"
#include "common/model/containerconfig.h"
#include "common/model/protocolconfig.h"
#include "common/model/selfhostedserverconfig.h"

class SecureAppSettingsRepository;
class SecureServersRepository;

namespace corvel {

// Produces what a user hands on for a self-hosted server: vpn:// keys, native
// client configurations, a VLESS link and QR codes. Issuing a client runs the
// protocol's configurator over SSH on the calling thread and announces the
// new client. Also passes the export page's client-management requests on.
class ExportController : public QObject
{
    Q_OBJECT
public:
    ExportController(SecureServersRepository *serversRepository, SecureAppSettingsRepository *appSettingsRepository,
                     QObject *parent = nullptr);

    // A key for one container, with a newly issued client.
    ExportedConfig generateConnectionConfig(const QString &serverId, DockerContainer container,
                                            const QString &clientName);
    // A key of the whole record with its SSH access; no SSH connection.
    ExportedConfig generateFullAccessConfig(const QString &serverId);
    ExportedConfig generateOpenVpnConfig(const QString &serverId, const QString &clientName);
    ExportedConfig generateWireGuardConfig(const QString &serverId, const QString &clientName);
    ExportedConfig generateCwgConfig(const QString &serverId, DockerContainer container, const QString &clientName);
    // The client JSON as config, its VLESS link as nativeConfig; no QR codes.
    ExportedConfig generateXrayConfig(const QString &serverId, const QString &clientName);

public slots:
    void updateClientManagementModel(const QString &serverId, int containerIndex);
    void revokeConfig(int row, const QString &serverId, int containerIndex);
    void renameClient(int row, const QString &clientName, const QString &serverId, int containerIndex);

signals:
    void appendClientRequested(const QString &serverId, const QString &clientId, const QString &clientName,
                               DockerContainer container);
    void updateClientsRequested(const QString &serverId, DockerContainer container);
    void revokeClientRequested(const QString &serverId, int row, DockerContainer container);
    void renameClientRequested(const QString &serverId, int row, const QString &clientName, DockerContainer container);
    void revokeFinished(ErrorCode errorCode);

private:
    struct IssuedClient
    {
        ErrorCode errorCode = ErrorCode::NoError;
        ProtocolConfig protocolConfig;
    };
    struct NativeConfig
    {
        ErrorCode errorCode = ErrorCode::NoError;
        QJsonObject config;
        QString clientId;  // the issued client to announce once the export succeeded
    };
    enum class QrForm { SingleImage, Series };

    // The record when it is self-hosted, holds the container and has usable
    // SSH credentials; else the error to report.
    std::optional<SelfHostedServerConfig> recordForClient(const QString &serverId, DockerContainer container,
                                                          ErrorCode *errorCode) const;
    DnsPair dnsSettings() const;
    DnsPair exportDns(const SelfHostedServerConfig &record) const;
    // Runs the configurator of the container's protocol over one SSH session.
    // With exportDns the result is adapted for another device.
    IssuedClient issueClient(const SelfHostedServerConfig &record, DockerContainer container,
                             const ContainerConfig &containerConfig, const std::optional<DnsPair> &exportDns) const;
    // A new client's native configuration: {"config": text} for OpenVPN and
    // the WireGuard family, the parsed document for the others.
    NativeConfig generateConfig(const SelfHostedServerConfig &record, DockerContainer container);
    // Tells the client management about a client once its export succeeded.
    void announceClient(const QString &serverId, const QString &clientId, const QString &clientName,
                        DockerContainer container, ErrorCode exportResult);
    ExportedConfig generateNativeText(const QString &serverId, DockerContainer container, const QString &clientName,
                                      QrForm qrForm);

    SecureServersRepository *m_serversRepository;
    SecureAppSettingsRepository *m_appSettingsRepository;
};

} // namespace corvel
