#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

#include "client/account/controllers/captchachallenge.h"
#include "client/account/controllers/protocolkeydata.h"
#include "common/core/errorcode.h"
#include "common/model/apiv2serverconfig.h"

class SecureAppSettingsRepository;
class SecureServersRepository;

namespace corvel {

// Turns the gateway's answers into stored server records and account
// changes: provisioning of configurations, devices, native configurations,
// account information, keys and removal. Every request goes through the
// gateway controller; without a transport that answers, nothing is stored
// and nothing counts as done.
class SubscriptionController
{
public:
    // The current UTC time; tests pass their own.
    using Clock = std::function<QDateTime()>;

    SubscriptionController(SecureServersRepository *serversRepository,
                           SecureAppSettingsRepository *appSettingsRepository);

    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Configuration provisioning.
    ErrorCode importService(const QString &userCountryCode, const QString &serviceType,
                            const QString &serviceProtocol, const ProtocolKeyData &protocolData,
                            CaptchaChallenge &challenge);
    ErrorCode importServiceWithCaptcha(const QString &userCountryCode, const QString &serviceType,
                                       const QString &serviceProtocol, const ProtocolKeyData &protocolData,
                                       const QString &captchaId, const QString &captchaSolution,
                                       CaptchaChallenge *challenge = nullptr);
    ErrorCode refreshServiceConfig(const QString &serverId, const QString &newServerCountryCode, bool isConnectEvent,
                                   CaptchaChallenge *challenge = nullptr,
                                   ProtocolKeyData *protocolDataOut = nullptr);
    ErrorCode refreshServiceConfigWithCaptcha(const QString &serverId, const QString &newServerCountryCode,
                                              bool isConnectEvent, const ProtocolKeyData &protocolData,
                                              const QString &captchaId, const QString &captchaSolution,
                                              CaptchaChallenge *challenge = nullptr);
    // Before a connection: asks for a fresh configuration when the record
    // has no VPN container or its configuration has expired.
    ErrorCode validateConfig(const QString &serverId, bool hasInstalledVpnContainers,
                             CaptchaChallenge *challenge = nullptr, ProtocolKeyData *protocolDataOut = nullptr);

    // Devices and native configurations.
    ErrorCode deactivateDevice(const QString &serverId);
    ErrorCode deactivateExternalDevice(const QString &serverId, const QString &installationUuid,
                                       const QString &serverCountryCode);
    ErrorCode exportNativeConfig(const QString &serverId, const QString &serverCountryCode, QString &nativeConfig);
    ErrorCode revokeNativeConfig(const QString &serverId, const QString &serverCountryCode);

    // Account.
    ErrorCode getAccountInfo(const QString &serverId, QJsonObject &accountInfo);
    QFuture<std::pair<ErrorCode, QString>> getRenewalLink(const QString &serverId);
    // "expired", "expire_soon" or "active".
    QString subscriptionStatus(const ApiConfig &apiConfig) const;

    // Keys and removal.
    ErrorCode prepareVpnKeyExport(const QString &serverId, QString &vpnKey);
    // Drops the record's configuration; its account data stays for a fresh one.
    void removeApiConfig(const QString &serverId);
    // Deactivates the device, then removes the record whatever the gateway said.
    bool removeServer(const QString &serverId);

    // The record's protocols.
    void setCurrentProtocol(const QString &serverId, const QString &protocolName);
    QString currentProtocol(const QString &serverId) const;
    bool isVlessProtocol(const QString &serverId) const;
    QStringList availableProtocols(const QString &serverId) const;

private:
    // `answered` tells whether a transport answered: the gateway's 1109
    // means "already gone", this client's own 1109 means nothing was sent.
    ErrorCode postToGateway(const QString &path, const QJsonObject &payload, QByteArray &reply, bool isTestPurchase,
                            bool *answered = nullptr);
    ErrorCode installServerFromReply(const QString &userCountryCode, const QString &serviceType,
                                     const QString &serviceProtocol, const ProtocolKeyData &protocolData,
                                     const QByteArray &reply);
    ErrorCode updateServerFromReply(const QString &serverId, const QString &serviceProtocol,
                                    const ProtocolKeyData &protocolData, const QByteArray &reply);
    void markSubscriptionExpiredByServer(const QString &serverId, const ApiV2ServerConfig &record);
    ErrorCode sendImport(const QString &userCountryCode, const QString &serviceType, const QString &serviceProtocol,
                         const ProtocolKeyData &protocolData, const QString &captchaId,
                         const QString &captchaSolution, QByteArray &reply);
    ErrorCode sendRefresh(const QString &serverId, const ApiV2ServerConfig &record,
                          const QString &newServerCountryCode, bool isConnectEvent, const QString &protocol,
                          const ProtocolKeyData &protocolData, const QString &captchaId,
                          const QString &captchaSolution, QByteArray &reply);
    // The members every request about a stored record carries.
    QJsonObject recordPayload(const ApiV2ServerConfig &record);
    // The account request's members: the record's plus version and status.
    QJsonObject accountPayload(const ApiV2ServerConfig &record);
    ErrorCode sendRevocation(const ApiV2ServerConfig &record, const QJsonObject &payload, bool *answered);
    bool writeRecord(const QString &serverId, const ApiV2ServerConfig &record);
    void dropContainers(const QString &serverId, ApiV2ServerConfig record);
    std::optional<ApiV2ServerConfig> record(const QString &serverId) const;
    // "available_protocols" of the first entry of "available_countries" for
    // this country; empty without one.
    static QJsonArray protocolsOfCountry(const ApiConfig &apiConfig, const QString &serverCountryCode);

    SecureServersRepository *m_serversRepository;
    SecureAppSettingsRepository *m_appSettingsRepository;
    Clock m_clock = [] { return QDateTime::currentDateTimeUtc(); };
};

} // namespace corvel
