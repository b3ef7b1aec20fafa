#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace corvel {

// The "service_info" object of a backend record.
struct ApiServiceInfo
{
    bool isAdVisible = false;
    bool isRenewalAvailable = false;
    QString adHeader;
    QString adDescription;
    QString adEndpoint;

    static ApiServiceInfo fromJson(const QJsonObject &object);
    QJsonObject toJson() const; // always both flags

    friend bool operator==(const ApiServiceInfo &, const ApiServiceInfo &) = default;
};

// The "api_config" object of a backend record.
struct ApiConfig
{
    QString serviceType;            // "service_type"
    QString serviceProtocol;        // "service_protocol"
    QString userCountryCode;        // "user_country_code"
    QString serverCountryCode;      // "server_country_code"
    QString serverCountryCodeL10n;  // "server_country_code_l10n"
    QString serverCountryName;      // "server_country_name"
    QString vpnKey;                 // "vpn_key"
    QString subscriptionEndDate;    // "subscription": {"end_date"}
    int activeDeviceCount = 0;      // "active_device_count"
    int maxDeviceCount = 0;         // "max_device_count"
    int issuedConfigs = 0;          // "issued_configs"
    QJsonArray availableCountries;  // "available_countries", kept as sent
    ApiServiceInfo serviceInfo;     // "service_info"
    QString publicKeyExpiresAt;     // "public_key": {"expires_at"}
    QString stackType;              // "stack_type"
    QString cliVersion;             // "cli_version"
    bool isTestPurchase = false;    // "is_test_purchase"
    bool isInAppPurchase = false;   // "is_in_app_purchase"
    bool subscriptionExpiredByServer = false; // "subscription_expired_by_server"

    static ApiConfig fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    // The end date lies strictly before now; false for an empty or unparsable date.
    bool isSubscriptionExpired(const QDateTime &nowUtc = QDateTime::currentDateTimeUtc()) const;

    friend bool operator==(const ApiConfig &, const ApiConfig &) = default;
};

} // namespace corvel
