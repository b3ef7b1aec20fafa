#include "common/model/apiconfig.h"

#include <array>

#include "common/model/jsonfields.h"
#include "common/model/subscriptiondates.h"

namespace corvel {

namespace {

using A = ApiConfig;
const std::array<jsonfield::TextKey<A>, 9> kTextKeys = {{
    {"service_type", &A::serviceType},
    {"service_protocol", &A::serviceProtocol},
    {"user_country_code", &A::userCountryCode},
    {"server_country_code", &A::serverCountryCode},
    {"server_country_code_l10n", &A::serverCountryCodeL10n},
    {"server_country_name", &A::serverCountryName},
    {"vpn_key", &A::vpnKey},
    {"stack_type", &A::stackType},
    {"cli_version", &A::cliVersion},
}};

const std::array<std::pair<const char *, int A::*>, 3> kCountKeys = {{
    {"active_device_count", &A::activeDeviceCount},
    {"max_device_count", &A::maxDeviceCount},
    {"issued_configs", &A::issuedConfigs},
}};

const std::array<std::pair<const char *, bool A::*>, 3> kFlagKeys = {{
    {"is_test_purchase", &A::isTestPurchase},
    {"is_in_app_purchase", &A::isInAppPurchase},
    {"subscription_expired_by_server", &A::subscriptionExpiredByServer},
}};

using I = ApiServiceInfo;
const std::array<jsonfield::TextKey<I>, 3> kServiceInfoTexts = {{
    {"ad_header", &I::adHeader},
    {"ad_description", &I::adDescription},
    {"ad_endpoint", &I::adEndpoint},
}};

// A text kept in a one-member object ({"end_date": ...}, {"expires_at": ...}).
QString nestedText(const QJsonObject &object, const char *objectKey, const char *textKey)
{
    return jsonfield::text(object.value(QLatin1String(objectKey)).toObject(), textKey);
}

void putNestedText(QJsonObject &object, const char *objectKey, const char *textKey, const QString &value)
{
    if (!value.isEmpty())
        object.insert(QLatin1String(objectKey), QJsonObject{{QLatin1String(textKey), value}});
}

} // namespace

ApiServiceInfo ApiServiceInfo::fromJson(const QJsonObject &object)
{
    ApiServiceInfo info;
    info.isAdVisible = object.value(QLatin1String("is_ad_visible")).toBool(false);
    info.isRenewalAvailable = object.value(QLatin1String("is_renewal_available")).toBool(false);
    jsonfield::readTexts(info, object, kServiceInfoTexts);
    return info;
}

QJsonObject ApiServiceInfo::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("is_ad_visible"), isAdVisible);
    object.insert(QLatin1String("is_renewal_available"), isRenewalAvailable);
    jsonfield::writeTexts(*this, object, kServiceInfoTexts);
    return object;
}

ApiConfig ApiConfig::fromJson(const QJsonObject &object)
{
    ApiConfig config;
    jsonfield::readTexts(config, object, kTextKeys);
    for (const auto &[key, field] : kCountKeys)
        config.*field = object.value(QLatin1String(key)).toInt(0);
    for (const auto &[key, field] : kFlagKeys)
        config.*field = object.value(QLatin1String(key)).toBool(false);
    config.subscriptionEndDate = nestedText(object, "subscription", "end_date");
    config.publicKeyExpiresAt = nestedText(object, "public_key", "expires_at");
    config.availableCountries = object.value(QLatin1String("available_countries")).toArray();
    config.serviceInfo = ApiServiceInfo::fromJson(object.value(QLatin1String("service_info")).toObject());
    return config;
}

QJsonObject ApiConfig::toJson() const
{
    QJsonObject object;
    jsonfield::writeTexts(*this, object, kTextKeys);
    for (const auto &[key, field] : kCountKeys)
        jsonfield::putPositive(object, key, this->*field);
    for (const auto &[key, field] : kFlagKeys)
        jsonfield::putTrue(object, key, this->*field);
    putNestedText(object, "subscription", "end_date", subscriptionEndDate);
    putNestedText(object, "public_key", "expires_at", publicKeyExpiresAt);
    if (!availableCountries.isEmpty())
        object.insert(QLatin1String("available_countries"), availableCountries);
    object.insert(QLatin1String("service_info"), serviceInfo.toJson());
    return object;
}

bool ApiConfig::isSubscriptionExpired(const QDateTime &nowUtc) const
{
    const QDateTime endDate = parseGatewayDateTime(subscriptionEndDate);
    return endDate.isValid() && endDate < nowUtc;
}

} // namespace corvel
