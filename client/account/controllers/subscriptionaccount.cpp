// The account, device, key and removal operations of SubscriptionController;
// its configuration provisioning is in subscriptioncontroller.cpp.
#include "client/account/controllers/subscriptioncontroller.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QPromise>

#include <memory>

#include "client/account/controllers/gatewayreply.h"
#include "client/account/gateway/gatewaycontroller.h"
#include "client/account/gateway/gatewayrequestpayload.h"
#include "client/base/clientidentity.h"
#include "common/model/subscriptiondates.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"

namespace corvel {

namespace {

// The %1 in these paths is not filled in here; they are handed to the gateway calls as they stand.
const QString kRevokeConfigPath = QStringLiteral("%1v1/revoke_config");
const QString kNativeConfigPath = QStringLiteral("%1v1/native_config");
const QString kRevokeNativeConfigPath = QStringLiteral("%1v1/revoke_native_config");
const QString kAccountInfoPath = QStringLiteral("%1v1/account_info");
const QString kRenewalLinkPath = QStringLiteral("%1v1/renewal_link");
const QString kCwg = QStringLiteral("cwg");
constexpr int kExpiringSoonDays = 30;

// A revocation is done when the gateway agreed, or when the gateway itself
// answered that the device or configuration is gone already. This client's
// own 1109 (no transport: nothing left the machine) is a failure.
bool isRevocationDone(ErrorCode code, bool answered)
{
    // The same not-found code therefore gives true with answered set and false without it; any
    // other error stays a failure even when the gateway answered.
    return code == ErrorCode::NoError || (code == ErrorCode::ApiNotFoundError && answered);
}

} // namespace

// Builds the part that the requests about a stored server have in common: the general payload plus
// the record's country, service type and authentication data. The callers add what their own
// request needs.
QJsonObject SubscriptionController::recordPayload(const ApiV2ServerConfig &record)
{
    QJsonObject payload = gatewayRequestPayload(m_appSettingsRepository);
    insertIfNotEmpty(payload, QStringLiteral("user_country_code"), record.apiConfig.userCountryCode);
    insertIfNotEmpty(payload, QStringLiteral("service_type"), record.serviceType());
    insertIfNotEmpty(payload, QStringLiteral("auth_data"), record.authDataToJson());
    return payload;
}

ErrorCode SubscriptionController::sendRevocation(const ApiV2ServerConfig &record, const QJsonObject &payload,
                                                 bool *answered)
{
    // The body of the reply is not used; callers judge a revocation by the returned code and
    // answered alone.
    QByteArray reply;
    return postToGateway(kRevokeConfigPath, payload, reply, record.apiConfig.isTestPurchase, answered);
}

// The record is taken by value, so the caller's copy keeps its containers. It is written back
// whole, so it should be one that was just read.
void SubscriptionController::dropContainers(const QString &serverId, ApiV2ServerConfig record)
{
    record.containers.clear();
    writeRecord(serverId, record);
}

ErrorCode SubscriptionController::deactivateDevice(const QString &serverId)
{
    const std::optional<ApiV2ServerConfig> stored = record(serverId);
    // An unknown or non-premium server counts as success without any request, which lets
    // removeServer delete a non-premium one without a warning.
    if (!stored || !(stored->isCorvelPremium() || stored->isExternalPremium()))
        return ErrorCode::NoError;
    QJsonObject payload = recordPayload(*stored);
    insertIfNotEmpty(payload, QStringLiteral("server_country_code"), stored->apiConfig.serverCountryCode);

    bool answered = false;
    const ErrorCode code = sendRevocation(*stored, payload, &answered);
    // The containers go only once the revocation is done; after a failure the stored record is
    // unchanged and the call can be repeated.
    if (!isRevocationDone(code, answered))
        return code;
    dropContainers(serverId, *stored);
    return ErrorCode::NoError;
}

ErrorCode SubscriptionController::deactivateExternalDevice(const QString &serverId, const QString &installationUuid,
                                                           const QString &serverCountryCode)
{
    const std::optional<ApiV2ServerConfig> stored = record(serverId);
    if (!stored || !(stored->isCorvelPremium() || stored->isExternalPremium()))
        return ErrorCode::NoError;
    QJsonObject payload = recordPayload(*stored);
    // Device and country come from the caller and not from the record, because the device to
    // revoke may be another installation of the same subscription.
    insertIfNotEmpty(payload, QStringLiteral("installation_uuid"), installationUuid);
    insertIfNotEmpty(payload, QStringLiteral("server_country_code"), serverCountryCode);

    bool answered = false;
    const ErrorCode code = sendRevocation(*stored, payload, &answered);
    if (!isRevocationDone(code, answered))
        return code;
    // Only revoking this very installation makes the local containers useless. For another device
    // the stored configuration stays as it is.
    if (m_appSettingsRepository && installationUuid == m_appSettingsRepository->getInstallationUuid(true))
        dropContainers(serverId, *stored);
    return ErrorCode::NoError;
}

ErrorCode SubscriptionController::exportNativeConfig(const QString &serverId, const QString &serverCountryCode,
                                                     QString &nativeConfig)
{
    const std::optional<ApiV2ServerConfig> stored = record(serverId);
    if (!stored)
        return ErrorCode::InternalError;
    const ProtocolKeyData protocolData = makeProtocolData(kCwg);
    QJsonObject payload = recordPayload(*stored);
    insertIfNotEmpty(payload, QStringLiteral("server_country_code"), serverCountryCode);
    insertIfNotEmpty(payload, QStringLiteral("service_protocol"), kCwg);
    insertIfNotEmpty(payload, QStringLiteral("public_key"), publicKeyFor(kCwg, protocolData));

    QByteArray reply;
    const ErrorCode code = postToGateway(kNativeConfigPath, payload, reply, stored->apiConfig.isTestPurchase);
    // After a failed request nativeConfig keeps its old value. A reply without a "config" text
    // still returns NoError and leaves it empty, so the caller has to look at the text too.
    if (code == ErrorCode::NoError) {
        nativeConfig = readGatewayReplyObject(reply).value(QLatin1String("config")).toString();
        nativeConfig.replace(QStringLiteral("$WIREGUARD_CLIENT_PRIVATE_KEY"),
                             protocolData[protocolkey::kCwgPrivateKey]);
    }
    return code;
}

ErrorCode SubscriptionController::revokeNativeConfig(const QString &serverId, const QString &serverCountryCode)
{
    const std::optional<ApiV2ServerConfig> stored = record(serverId);
    // Unlike the device revocations, an unknown server is an error here, and there is no premium
    // test.
    if (!stored)
        return ErrorCode::InternalError;
    QJsonObject payload = recordPayload(*stored);
    insertIfNotEmpty(payload, QStringLiteral("server_country_code"), serverCountryCode);
    insertIfNotEmpty(payload, QStringLiteral("service_protocol"), kCwg);

    QByteArray reply;
    bool answered = false;
    const ErrorCode code =
        postToGateway(kRevokeNativeConfigPath, payload, reply, stored->apiConfig.isTestPurchase, &answered);
    // The rule for a finished revocation is the same as for devices, but the stored record is not
    // touched.
    return isRevocationDone(code, answered) ? ErrorCode::NoError : code;
}

QString SubscriptionController::subscriptionStatus(const ApiConfig &apiConfig) const
{
    // The server's own word comes first: with this flag set, an end date still in the future does
    // not matter.
    if (apiConfig.subscriptionExpiredByServer)
        return QStringLiteral("expired");
    const QString endDate = apiConfig.subscriptionEndDate;
    // Without an end date there is nothing to compare, so the subscription counts as active.
    if (endDate.isEmpty())
        return QStringLiteral("active");
    // The clock is read once so that both tests below judge the same moment.
    const QDateTime now = m_clock();
    // This test has to come before the next one, so that a date already past is reported as
    // expired whatever the test for the coming days would say.
    if (isSubscriptionExpired(endDate, now))
        return QStringLiteral("expired");
    if (isSubscriptionExpiringSoon(endDate, kExpiringSoonDays, now))
        return QStringLiteral("expire_soon");
    return QStringLiteral("active");
}

ErrorCode SubscriptionController::getAccountInfo(const QString &serverId, QJsonObject &accountInfo)
{
    const std::optional<ApiV2ServerConfig> stored = record(serverId);
    if (!stored)
        return ErrorCode::InternalError;
    QJsonObject payload = accountPayload(*stored);
    QByteArray reply;
    const ErrorCode code = postToGateway(kAccountInfoPath, payload, reply, stored->apiConfig.isTestPurchase);
    // accountInfo is replaced only on success. A reply that cannot be read as an object gives an
    // empty one with NoError.
    if (code == ErrorCode::NoError)
        accountInfo = readGatewayReplyObject(reply);
    return code;
}

// Shared by the account information and the renewal link. The status is worked out anew for each
// request, so it follows the clock and not a stored word.
QJsonObject SubscriptionController::accountPayload(const ApiV2ServerConfig &record)
{
    QJsonObject payload = recordPayload(record);
    insertIfNotEmpty(payload, QStringLiteral("cli_version"), client_identity::version);
    insertIfNotEmpty(payload, QStringLiteral("subscription_status"), subscriptionStatus(record.apiConfig));
    return payload;
}

QFuture<std::pair<ErrorCode, QString>> SubscriptionController::getRenewalLink(const QString &serverId)
{
    using Link = std::pair<ErrorCode, QString>;
    // The promise is shared because the handler below outlives this call and finishes the future
    // that is returned here.
    auto promise = std::make_shared<QPromise<Link>>();
    QFuture<Link> future = promise->future();
    promise->start();

    const std::optional<ApiV2ServerConfig> stored = record(serverId);
    // For an unknown server the returned future has already finished with the error, so the caller
    // needs no separate path.
    if (!stored) {
        promise->addResult(Link(ErrorCode::InternalError, QString()));
        promise->finish();
        return future;
    }

    std::shared_ptr<GatewayController> gateway =
        gatewayControllerFor(m_appSettingsRepository, stored->apiConfig.isTestPurchase);
    // The watcher has no parent and is not kept anywhere, so its own handler has to delete it.
    auto *watcher = new QFutureWatcher<std::pair<ErrorCode, QByteArray>>();
    // The continuation keeps the promise and the gateway controller alive
    // until the answer has been handled.
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, promise, gateway] {
        const auto [code, reply] = watcher->result();
        // Deletion is deferred because this handler runs inside a signal of the watcher. When the
        // watcher goes, its connection goes too, and with it the captured promise and gateway
        // controller.
        watcher->deleteLater();
        if (code != ErrorCode::NoError)
            promise->addResult(Link(code, QString()));
        else
            promise->addResult(
                Link(ErrorCode::NoError, readGatewayReplyObject(reply).value(QLatin1String("renewal_url")).toString()));
        promise->finish();
    });
    // The future is set after the connection is made, so that an answer that is already there
    // cannot be missed. The finished signal needs a running event loop in the thread that called
    // this method.
    watcher->setFuture(gateway->sendRequestAsync(kRenewalLinkPath, accountPayload(*stored)));
    return future;
}

ErrorCode SubscriptionController::prepareVpnKeyExport(const QString &serverId, QString &vpnKey)
{
    const std::optional<ApiV2ServerConfig> stored = record(serverId);
    if (!stored)
        return ErrorCode::ApiConfigEmptyError;
    // The output is assigned before the test, so a record without a key also clears what vpnKey
    // held.
    vpnKey = stored->vpnKey();
    return vpnKey.isEmpty() ? ErrorCode::ApiConfigEmptyError : ErrorCode::NoError;
}

void SubscriptionController::removeApiConfig(const QString &serverId)
{
    std::optional<ApiV2ServerConfig> stored = record(serverId);
    if (!stored)
        return;
    // Clears what belongs to the connection and keeps the rest of the record, such as the service
    // type and authentication data, so recordPayload can still build requests from it. The key's
    // expiry goes along with the configuration it belonged to.
    stored->dns1.clear();
    stored->dns2.clear();
    stored->containers.clear();
    stored->hostName.clear();
    stored->defaultContainer = DockerContainer::None;
    stored->apiConfig.publicKeyExpiresAt.clear();
    writeRecord(serverId, *stored);
}

bool SubscriptionController::removeServer(const QString &serverId)
{
    if (serverId.isEmpty())
        return false;
    // The test is needed here because deactivateDevice reports success for an unknown id, and the
    // removal below would then go ahead.
    if (!record(serverId)) {
        qWarning() << "SubscriptionController::removeServer: not an Api V2 server, id" << serverId;
        return false;
    }
    // A deactivation the gateway confirmed (or found already done) returns 0.
    const ErrorCode code = deactivateDevice(serverId);
    if (code != ErrorCode::NoError)
        qWarning().nospace() << "SubscriptionController::removeServer: deactivateDevice failed (error " << int(code)
                             << "); removing locally anyway.";
    // Removal has to come after the deactivation, which reads the stored record and may write it
    // back without containers. It goes ahead even if the gateway could not be reached, so the user
    // can get rid of the entry offline.
    m_serversRepository->removeServer(serverId);
    return true;
}

void SubscriptionController::setCurrentProtocol(const QString &serverId, const QString &protocolName)
{
    std::optional<ApiV2ServerConfig> stored = record(serverId);
    if (!stored)
        return;
    // Only the name changes: it is not compared with availableProtocols, and the stored containers
    // stay those of the earlier protocol.
    stored->apiConfig.serviceProtocol = protocolName;
    writeRecord(serverId, *stored);
}

QString SubscriptionController::currentProtocol(const QString &serverId) const
{
    const std::optional<ApiV2ServerConfig> stored = record(serverId);
    // An unknown server gives an empty name, which makes isVlessProtocol answer false for it.
    return stored ? stored->serviceProtocol() : QString();
}

bool SubscriptionController::isVlessProtocol(const QString &serverId) const
{
    return currentProtocol(serverId) == QLatin1String("vless");
}

QStringList SubscriptionController::availableProtocols(const QString &serverId) const
{
    const std::optional<ApiV2ServerConfig> stored = record(serverId);
    if (!stored)
        return {};
    QStringList protocols;
    // The list depends on the server country now in the record, so it can change when that country
    // does. An entry that is not a text appears as an empty string.
    for (const QJsonValue &protocol : protocolsOfCountry(stored->apiConfig, stored->apiConfig.serverCountryCode))
        protocols << protocol.toString();
    return protocols;
}

} // namespace corvel
