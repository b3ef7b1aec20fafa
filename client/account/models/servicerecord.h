#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace corvel {

// One service of the gateway's catalogue. A default record is the empty one
// that stands for "no service selected": empty values and not available.
struct ServiceRecord
{
    bool available = false;          // "is_available"
    QString serviceType;             // "service_type"
    QString serviceProtocol;         // "service_protocol"
    QString storeEndpoint;           // "store_endpoint"
    QString serviceName;             // "service_description"/"service_name"
    QString description;             // "service_description"/"description"
    QString cardDescription;         // "service_description"/"card_description"
    QString termsOfUseUrl;           // "service_description"/"terms_of_use_url"
    QString privacyPolicyUrl;        // "service_description"/"privacy_policy_url"
    QJsonObject serviceInfo;         // "service_info"
    QJsonObject supportInfo;         // "support_info"
    QString endDate;                 // "subscription"/"end_date"
    QJsonArray availableCountries;   // "available_countries"
    QJsonArray subscriptionPlans;    // "service_description"/"subscription_plans"
    QJsonArray benefits;             // "service_description"/"benefits"
    QString minPriceLabel;           // "service_description"/"min_price_label", trimmed

    static inline const QString kPremiumType = QStringLiteral("corvel-premium");
    static inline const QString kFreeType = QStringLiteral("corvel-free");

    bool isPremium() const { return serviceType == kPremiumType; }
    bool isFree() const { return serviceType == kFreeType; }
};

} // namespace corvel
