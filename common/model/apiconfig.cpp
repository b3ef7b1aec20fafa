/*
 * Converts the backend's "api_config" and "service_info" objects to structs and back. Tables pair
 * a JSON key with a pointer to member, and fromJson() and toJson() go through the same tables, so
 * a key is spelled once for both directions. Nested texts, the country list and the service info
 * are handled outside the tables. The expiry check works on the end date text as it was read.
 */
#include "common/model/apiconfig.h"

#include <array>

#include "common/model/jsonfields.h"
#include "common/model/subscriptiondates.h"

namespace corvel {

namespace {

// A row here is enough for a text to be both read and written; the array size has to grow with it.
const std::array<jsonfield::TextKey<ApiConfig>, 9> kApiTextKeys = {{
    {"service_type", &ApiConfig::serviceType},
    {"service_protocol", &ApiConfig::serviceProtocol},
    {"user_country_code", &ApiConfig::userCountryCode},
    {"server_country_code", &ApiConfig::serverCountryCode},
    {"server_country_code_l10n", &ApiConfig::serverCountryCodeL10n},
    {"server_country_name", &ApiConfig::serverCountryName},
    {"vpn_key", &ApiConfig::vpnKey},
    {"stack_type", &ApiConfig::stackType},
    {"cli_version", &ApiConfig::cliVersion},
}};

const std::array<std::pair<jsonfield::Key, int ApiConfig::*>, 3> kCountKeys = {{
    {"active_device_count", &ApiConfig::activeDeviceCount},
    {"max_device_count", &ApiConfig::maxDeviceCount},
    {"issued_configs", &ApiConfig::issuedConfigs},
}};

const std::array<std::pair<jsonfield::Key, bool ApiConfig::*>, 3> kApiFlagKeys = {{
    {"is_test_purchase", &ApiConfig::isTestPurchase},
    {"is_in_app_purchase", &ApiConfig::isInAppPurchase},
    {"subscription_expired_by_server", &ApiConfig::subscriptionExpiredByServer},
}};

using I = ApiServiceInfo;
const std::array<jsonfield::TextKey<I>, 3> kServiceInfoTexts = {{
    {"ad_header", &I::adHeader},
    {"ad_description", &I::adDescription},
    {"ad_endpoint", &I::adEndpoint},
}};

// A text kept in a one-member object ({"end_date": ...}, {"expires_at": ...}).
QString nestedText(const QJsonObject &object, jsonfield::Key objectKey, jsonfield::Key textKey)
{
    // toObject() turns a missing or mistyped member into an empty object, so no separate check is
    // needed before the lookup.
    return jsonfield::text(object.value(objectKey).toObject(), textKey);
}

void putNestedText(QJsonObject &object, jsonfield::Key objectKey, jsonfield::Key textKey, const QString &value)
{
    // An empty value leaves out the outer object too: without an end date there is no
    // "subscription" member at all.
    if (!value.isEmpty())
        object.insert(objectKey, QJsonObject{{QLatin1StringView(textKey), value}});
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
    jsonfield::readTexts(config, object, kApiTextKeys);
    // Only a whole JSON number counts: 3 reads as 3, while "3" in quotes, 2.5 or a missing member
    // reads as 0.
    for (const auto &[key, field] : kCountKeys)
        config.*field = object.value(key).toInt(0);
    // Only a JSON true sets a flag; the number 1 or the text "true" reads as false.
    for (const auto &[key, field] : kApiFlagKeys)
        config.*field = object.value(key).toBool(false);
    config.subscriptionEndDate = nestedText(object, "subscription", "end_date");
    config.publicKeyExpiresAt = nestedText(object, "public_key", "expires_at");
    config.availableCountries = object.value(QLatin1String("available_countries")).toArray();
    config.serviceInfo = ApiServiceInfo::fromJson(object.value(QLatin1String("service_info")).toObject());
    return config;
}

QJsonObject ApiConfig::toJson() const
{
    QJsonObject object;
    jsonfield::writeTexts(*this, object, kApiTextKeys);
    for (const auto &[key, field] : kCountKeys)
        jsonfield::putPositive(object, key, this->*field);
    for (const auto &[key, field] : kApiFlagKeys)
        jsonfield::putTrue(object, key, this->*field);
    putNestedText(object, "subscription", "end_date", subscriptionEndDate);
    putNestedText(object, "public_key", "expires_at", publicKeyExpiresAt);
    if (!availableCountries.isEmpty())
        object.insert(QLatin1String("available_countries"), availableCountries);
    // Inserted without a check, since the service info has both flags even when they are false;
    // the result of this method is therefore not empty.
    object.insert(QLatin1String("service_info"), serviceInfo.toJson());
    return object;
}

bool ApiConfig::isSubscriptionExpired(const QDateTime &nowUtc) const
{
    // The validity test has to stay: Qt orders an invalid date before valid ones, so an empty end
    // date would otherwise count as expired. An end date equal to now is not expired yet; one
    // millisecond later it is. The server's own flag, subscriptionExpiredByServer, plays no part
    // here.
    const QDateTime endDate = parseGatewayDateTime(subscriptionEndDate);
    return endDate.isValid() && endDate < nowUtc;
}

} // namespace corvel
