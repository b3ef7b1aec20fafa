/*
 * Asks the gateway for a server configuration and stores the result, both for a new service and
 * for a record already held. Import and refresh share one shape: a payload is built, postToGateway
 * sends it, and on NoError the reply is decoded, checked and written to the servers repository. A
 * captcha error stops that path; the caller gets the challenge, then calls the matching
 * WithCaptcha method with its id, the solution and the key data. For a refresh, that key data is
 * what refreshServiceConfig handed out. validateConfig decides before a connection whether a
 * refresh is needed.
 */
#include "client/account/controllers/subscriptioncontroller.h"

#include <QDebug>
#include <QJsonArray>

#include "client/account/controllers/gatewayreply.h"
#include "client/account/gateway/gatewaycontroller.h"
#include "client/account/gateway/gatewayrequestpayload.h"
#include "common/model/serverconfigtype.h"
#include "common/model/subscriptiondates.h"
#include "common/settings/secureserversrepository.h"

namespace corvel {

namespace {

// The %1 is not filled in here; the path goes to the gateway controller with the placeholder still
// in it.
const QString kConfigPath = QStringLiteral("%1v1/config");

// The WithCaptcha methods test with this; the first requests, which carry no answer, look for
// ApiCaptchaRequiredError alone.
bool isCaptchaCode(ErrorCode code)
{
    return code == ErrorCode::ApiCaptchaRequiredError || code == ErrorCode::ApiCaptchaInvalidError
        || code == ErrorCode::ApiCaptchaRefreshError;
}

// First requests pass null strings for both values, so one payload routine serves requests with
// and without an answer.
void addCaptchaAnswer(QJsonObject &payload, const QString &captchaId, const QString &captchaSolution)
{
    insertIfNotEmpty(payload, QStringLiteral("captcha_id"), captchaId);
    insertIfNotEmpty(payload, QStringLiteral("captcha_solution"), normalizeCaptchaSolution(captchaSolution));
}

bool hasVersion2(const QJsonObject &config)
{
    // toInt falls back to 0 for a missing member or one that is not a number, so the string "2" is
    // refused just as version 1 is.
    return config.value(QLatin1String("config_version")).toInt(0) == 2;
}

} // namespace

// Both repositories are held as raw pointers that this class never deletes, so they must outlive
// the controller.
SubscriptionController::SubscriptionController(SecureServersRepository *serversRepository,
                                               SecureAppSettingsRepository *appSettingsRepository)
    : m_serversRepository(serversRepository), m_appSettingsRepository(appSettingsRepository)
{
}

// An empty optional is left to the caller to judge: the refresh methods turn it into
// InternalError, validateConfig into NoError.
std::optional<ApiV2ServerConfig> SubscriptionController::record(const QString &serverId) const
{
    return m_serversRepository->apiV2Server(serverId);
}

QJsonArray SubscriptionController::protocolsOfCountry(const ApiConfig &apiConfig, const QString &serverCountryCode)
{
    for (const QJsonValue &entry : apiConfig.availableCountries) {
        // An entry that is not an object reads as an empty one, so its country code is an empty
        // string and cannot match a real code.
        const QJsonObject country = entry.toObject();
        if (country.value(QLatin1String("server_country_code")).toString() == serverCountryCode)
            return country.value(QLatin1String("available_protocols")).toArray();
    }
    return {};
}

bool SubscriptionController::writeRecord(const QString &serverId, const ApiV2ServerConfig &record)
{
    // The type is derived from the same JSON that is stored, so the two cannot disagree.
    const QJsonObject json = record.toJson();
    return m_serversRepository->editServer(serverId, json, getConfigType(json));
}

ErrorCode SubscriptionController::postToGateway(const QString &path, const QJsonObject &payload, QByteArray &reply,
                                                bool isTestPurchase, bool *answered)
{
    // The gateway controller lives for this one call, so whether a transport answered must be read
    // from it before returning.
    const std::unique_ptr<GatewayController> gateway = gatewayControllerFor(m_appSettingsRepository, isTestPurchase);
    const ErrorCode code = gateway->sendRequest(path, payload, reply);
    if (answered)
        *answered = gateway->lastRequestAnswered();
    return code;
}

ErrorCode SubscriptionController::importService(const QString &userCountryCode, const QString &serviceType,
                                                const QString &serviceProtocol, const ProtocolKeyData &protocolData,
                                                CaptchaChallenge &challenge)
{
    // Refused before anything is sent, so the gateway sees no request and the challenge stays
    // untouched.
    if (serviceProtocol == QLatin1String("cwg"))
        return ErrorCode::NotSupportedOnThisPlatform;
    QByteArray reply;
    const ErrorCode code =
        sendImport(userCountryCode, serviceType, serviceProtocol, protocolData, QString(), QString(), reply);
    if (code == ErrorCode::ApiCaptchaRequiredError)
        parseCaptchaChallenge(reply, challenge);
    return code;
}

ErrorCode SubscriptionController::importServiceWithCaptcha(const QString &userCountryCode,
                                                           const QString &serviceType,
                                                           const QString &serviceProtocol,
                                                           const ProtocolKeyData &protocolData,
                                                           const QString &captchaId, const QString &captchaSolution,
                                                           CaptchaChallenge *challenge)
{
    QByteArray reply;
    const ErrorCode code =
        sendImport(userCountryCode, serviceType, serviceProtocol, protocolData, captchaId, captchaSolution, reply);
    if (isCaptchaCode(code) && challenge)
        parseCaptchaChallenge(reply, *challenge);
    return code;
}

// The reply buffer belongs to the caller because on a captcha error the challenge is read from it
// afterwards. NoError means the server was also stored: a gateway success still ends in an error
// if decoding, the version check or the storing fails.
ErrorCode SubscriptionController::sendImport(const QString &userCountryCode, const QString &serviceType,
                                             const QString &serviceProtocol, const ProtocolKeyData &protocolData,
                                             const QString &captchaId, const QString &captchaSolution,
                                             QByteArray &reply)
{
    QJsonObject payload = gatewayRequestPayload(m_appSettingsRepository);
    insertIfNotEmpty(payload, QStringLiteral("user_country_code"), userCountryCode);
    insertIfNotEmpty(payload, QStringLiteral("service_type"), serviceType);
    insertIfNotEmpty(payload, QStringLiteral("service_protocol"), serviceProtocol);
    insertIfNotEmpty(payload, QStringLiteral("public_key"), publicKeyFor(serviceProtocol, protocolData));
    addCaptchaAnswer(payload, captchaId, captchaSolution);

    // An import has no stored record to take a test purchase flag from, so it is sent as an
    // ordinary one.
    const ErrorCode code = postToGateway(kConfigPath, payload, reply, false);
    if (code == ErrorCode::NoError)
        return installServerFromReply(userCountryCode, serviceType, serviceProtocol, protocolData, reply);
    return code;
}

// Sends the request for a stored record and, on success, replaces its configuration. The account's
// country, service type, auth data and purchase flags come from the record, while the protocol and
// keys come from the caller, as they may differ from what is stored.
ErrorCode SubscriptionController::sendRefresh(const QString &serverId, const ApiV2ServerConfig &record,
                                              const QString &newServerCountryCode, bool isConnectEvent,
                                              const QString &protocol, const ProtocolKeyData &protocolData,
                                              const QString &captchaId, const QString &captchaSolution,
                                              QByteArray &reply)
{
    QJsonObject payload = gatewayRequestPayload(m_appSettingsRepository);
    insertIfNotEmpty(payload, QStringLiteral("user_country_code"), record.apiConfig.userCountryCode);
    insertIfNotEmpty(payload, QStringLiteral("server_country_code"), newServerCountryCode);
    insertIfNotEmpty(payload, QStringLiteral("service_type"), record.serviceType());
    insertIfNotEmpty(payload, QStringLiteral("service_protocol"), protocol);
    insertIfNotEmpty(payload, QStringLiteral("public_key"), publicKeyFor(protocol, protocolData));
    insertIfNotEmpty(payload, QStringLiteral("auth_data"), record.authDataToJson());
    addCaptchaAnswer(payload, captchaId, captchaSolution);
    insertIfNotEmpty(payload, QStringLiteral("is_connect_event"), isConnectEvent);

    const ErrorCode code = postToGateway(kConfigPath, payload, reply, record.apiConfig.isTestPurchase);
    if (code == ErrorCode::NoError)
        return updateServerFromReply(serverId, protocol, protocolData, reply);
    // An expiry is noted on the record except for in-app purchases, and the error still goes back
    // to the caller.
    if (code == ErrorCode::ApiSubscriptionExpiredError && !record.apiConfig.isInAppPurchase)
        markSubscriptionExpiredByServer(serverId, record);
    return code;
}

ErrorCode SubscriptionController::refreshServiceConfig(const QString &serverId, const QString &newServerCountryCode,
                                                       bool isConnectEvent, CaptchaChallenge *challenge,
                                                       ProtocolKeyData *protocolDataOut)
{
    const std::optional<ApiV2ServerConfig> stored = record(serverId);
    if (!stored)
        return ErrorCode::InternalError;
    // For a new country whose first entry offers protocols without the
    // record's, the first protocol offered there.
    QString protocol = stored->serviceProtocol();
    // With a record on protocol A, an offer of B and C gives B, an offer of C and A keeps A, and a
    // country with no offer keeps A too.
    if (!newServerCountryCode.isEmpty()) {
        const QJsonArray offered = protocolsOfCountry(stored->apiConfig, newServerCountryCode);
        if (!offered.isEmpty() && !offered.contains(protocol))
            protocol = offered.first().toString();
    }
    // Made after the protocol is settled, because the public key sent and the decoding of the
    // reply both depend on this pair.
    const ProtocolKeyData protocolData = makeProtocolData(protocol);

    QByteArray reply;
    const ErrorCode code = sendRefresh(serverId, *stored, newServerCountryCode, isConnectEvent, protocol,
                                       protocolData, QString(), QString(), reply);
    // The retry after the captcha must send the same keys.
    if (code == ErrorCode::ApiCaptchaRequiredError && challenge && parseCaptchaChallenge(reply, *challenge)
        && protocolDataOut)
        *protocolDataOut = protocolData;
    return code;
}

ErrorCode SubscriptionController::refreshServiceConfigWithCaptcha(const QString &serverId,
                                                                  const QString &newServerCountryCode,
                                                                  bool isConnectEvent,
                                                                  const ProtocolKeyData &protocolData,
                                                                  const QString &captchaId,
                                                                  const QString &captchaSolution,
                                                                  CaptchaChallenge *challenge)
{
    const std::optional<ApiV2ServerConfig> stored = record(serverId);
    if (!stored)
        return ErrorCode::InternalError;

    // No new keys are made here: the caller's protocolData supplies the public key and later
    // decodes the reply.
    QByteArray reply;
    const ErrorCode code = sendRefresh(serverId, *stored, newServerCountryCode, isConnectEvent,
                                       stored->serviceProtocol(), protocolData, captchaId, captchaSolution, reply);
    if (isCaptchaCode(code) && challenge)
        parseCaptchaChallenge(reply, *challenge);
    return code;
}

// An unknown server id counts as nothing to refresh and gives NoError. Both refreshes pass an
// empty country, which keeps the record's protocol, and are marked as connect events.
ErrorCode SubscriptionController::validateConfig(const QString &serverId, bool hasInstalledVpnContainers,
                                                 CaptchaChallenge *challenge, ProtocolKeyData *protocolDataOut)
{
    const std::optional<ApiV2ServerConfig> stored = record(serverId);
    if (!stored)
        return ErrorCode::NoError;
    if (!hasInstalledVpnContainers)
        return refreshServiceConfig(serverId, QString(), true, challenge, protocolDataOut);
    const QDateTime expiresAt = parseGatewayDateTime(stored->apiConfig.publicKeyExpiresAt);
    // A date that does not parse causes no refresh. The comparison is strict: a configuration
    // expiring at 12:00:00 still passes at 12:00:00 and is refreshed from the next instant on.
    if (expiresAt.isValid() && expiresAt < m_clock()) {
        qDebug() << "attempt to update api config by expires_at event";
        return refreshServiceConfig(serverId, QString(), true, challenge, protocolDataOut);
    }
    return ErrorCode::NoError;
}

ErrorCode SubscriptionController::installServerFromReply(const QString &userCountryCode, const QString &serviceType,
                                                         const QString &serviceProtocol,
                                                         const ProtocolKeyData &protocolData, const QByteArray &reply)
{
    // Nothing reaches the repository until decoding and the version check have passed, so a bad
    // reply leaves the server list as it was.
    QJsonObject config;
    const ErrorCode decoded = decodeConfigFromReply(reply, serviceProtocol, protocolData, config);
    if (decoded != ErrorCode::NoError)
        return decoded;
    fillApiConfig(config, serviceType, serviceProtocol, userCountryCode, reply);
    if (!hasVersion2(config))
        return ErrorCode::InternalError;

    const QJsonObject json = ApiV2ServerConfig::fromJson(config).toJson();
    // The id is the one the repository returns, and the check that follows reads the stored type
    // back through it.
    const QString id = m_serversRepository->addServer(QString(), json, getConfigType(json));
    // A record the list refused (not of a gateway kind, or not stored) is no success.
    if (!isApiV2ConfigType(m_serversRepository->serverConfigType(id)))
        return ErrorCode::InternalError;
    return ErrorCode::NoError;
}

ErrorCode SubscriptionController::updateServerFromReply(const QString &serverId, const QString &serviceProtocol,
                                                        const ProtocolKeyData &protocolData, const QByteArray &reply)
{
    // Read again after the request, so the values carried over are those stored when the reply is
    // handled, and a record removed meanwhile gives InternalError.
    const std::optional<ApiV2ServerConfig> old = record(serverId);
    if (!old)
        return ErrorCode::InternalError;
    QJsonObject config;
    const ErrorCode decoded = decodeConfigFromReply(reply, serviceProtocol, protocolData, config);
    if (decoded != ErrorCode::NoError)
        return decoded;
    fillApiConfig(config, old->serviceType(), serviceProtocol, old->apiConfig.userCountryCode, reply);
    if (!hasVersion2(config))
        return ErrorCode::InternalError;

    ApiV2ServerConfig fresh = ApiV2ServerConfig::fromJson(config);
    // The key, API key and crc are taken from the old record whatever the reply held; without
    // these lines a refresh would replace them with the reply's values.
    fresh.apiConfig.vpnKey = old->apiConfig.vpnKey;
    fresh.apiKey = old->apiKey;
    fresh.crc = old->crc;
    // A name the user chose survives the refresh, and the flag is set again so that it survives
    // the next one. Otherwise the reply's name is taken.
    if (old->nameOverriddenByUser) {
        fresh.name = old->name;
        fresh.displayName = old->displayName;
        fresh.nameOverriddenByUser = true;
    }
    // A successful refresh ends the expired state that markSubscriptionExpiredByServer may have
    // set earlier.
    fresh.apiConfig.subscriptionExpiredByServer = false;
    return writeRecord(serverId, fresh) ? ErrorCode::NoError : ErrorCode::InternalError;
}

void SubscriptionController::markSubscriptionExpiredByServer(const QString &serverId, const ApiV2ServerConfig &record)
{
    // Works on a copy since the caller's record is const; apart from the flag, the configuration
    // is written back as it was passed in.
    ApiV2ServerConfig marked = record;
    marked.apiConfig.subscriptionExpiredByServer = true;
    writeRecord(serverId, marked);
}

} // namespace corvel
