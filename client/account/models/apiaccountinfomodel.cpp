/*
 * Keeps the gateway's account reply and parts of the stored server record as fields and shows them
 * as one row, each role worked out from those fields when it is read. updateModel replaces the
 * fields inside a model reset, which makes views read the row again. The expiry roles ask the
 * clock on each read, so no signal follows when an end date passes. The support getters bypass the
 * roles and read the support object directly.
 */
#include "client/account/models/apiaccountinfomodel.h"

#include <QCoreApplication>

#include "client/account/models/issuedconfig.h"
#include "client/account/models/localday.h"
#include "client/account/models/modelroles.h"
#include "common/model/serverdescription.h"
#include "common/model/subscriptiondates.h"

namespace corvel {

namespace {

constexpr char kContext[] = "ApiAccountInfoModel";

// The status colours are part of the markup, not of the translated words.
QString statusFragment(bool active)
{
    return active ? QStringLiteral("<p><a style=\"color: #28c840;\">%1</a>")
                        .arg(QCoreApplication::translate(kContext, "Active"))
                  : QStringLiteral("<p><a style=\"color: #EB5757;\">%1</a>")
                        .arg(QCoreApplication::translate(kContext, "Inactive"));
}

} // namespace

// The clock can be replaced but must stay callable: data calls it without a check, and calling an
// empty std::function throws.
ApiAccountInfoModel::ApiAccountInfoModel(QObject *parent)
    : QAbstractListModel(parent), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

int ApiAccountInfoModel::rowCount(const QModelIndex &parent) const
{
    // The row exists before the first updateModel too, then with zero counts and the configuration
    // type Invalid, which counts as neither free nor premium.
    return parent.isValid() ? 0 : 1;
}

QHash<int, QByteArray> ApiAccountInfoModel::roleNames() const
{
    static const QHash<int, QByteArray> names{
        {SubscriptionStatusRole, "subscriptionStatus"},
        {ConnectedDevicesRole, "connectedDevices"},
        {ServiceDescriptionRole, "serviceDescription"},
        {EndDateRole, "endDate"},
        {IsComponentVisibleRole, "isComponentVisible"},
        {IsSubscriptionRenewalAvailableRole, "isSubscriptionRenewalAvailable"},
        {HasExpiredWorkerRole, "hasExpiredWorker"},
        {IsSubscriptionExpiredRole, "isSubscriptionExpired"},
        {IsSubscriptionExpiringSoonRole, "isSubscriptionExpiringSoon"},
        {IsInAppPurchaseRole, "isInAppPurchase"},
    };
    return names;
}

QVariant ApiAccountInfoModel::data(const QModelIndex &index, int role) const
{
    if (!isListRow(*this, index))
        return {};
    switch (role) {
    case SubscriptionStatusRole:
        // A free service short-circuits the test, so it shows as active whatever its end date
        // says.
        return statusFragment(isFreeService() || !isSubscriptionExpired(m_subscriptionEndDate, m_clock()));
    case ConnectedDevicesRole:
        if (isFreeService())
            return QString();
        // Each arg call fills the lowest marker left: 2 active devices of 5 allowed give "2 out of
        // 5". As the markers are numbered, a translation may swap them.
        return QCoreApplication::translate(kContext, "%1 out of %2").arg(m_activeDeviceCount).arg(m_maxDeviceCount);
    case ServiceDescriptionRole:
        return m_subscriptionDescription;
    case EndDateRole:
        return isFreeService() ? QString() : localDayText(m_subscriptionEndDate);
    case IsComponentVisibleRole:
        return m_configType == ServerConfigType::ApiV2Premium
            || m_configType == ServerConfigType::ApiV2ExternalPremium;
    case IsSubscriptionRenewalAvailableRole:
        return m_isRenewalAvailable;
    case HasExpiredWorkerRole:
        return hasExpiredWorker();
    case IsSubscriptionExpiredRole:
        // hasCheckableEndDate runs first, so an empty end date never reaches the comparison, here
        // or in the next role.
        return hasCheckableEndDate() && isSubscriptionExpired(m_subscriptionEndDate, m_clock());
    case IsSubscriptionExpiringSoonRole:
        return hasCheckableEndDate()
            && isSubscriptionExpiringSoon(m_subscriptionEndDate, kSubscriptionExpiringSoonDays, m_clock());
    case IsInAppPurchaseRole:
        return m_isInAppPurchase;
    default:
        return {};
    }
}

QVariant ApiAccountInfoModel::data(const QString &roleString) const
{
    const int role = roleForName(*this, roleString);
    // Row 0 always exists, so only the name can fail: "endDate" leads to EndDateRole, an unknown
    // name to a negative role.
    return role < 0 ? QVariant() : data(index(0), role);
}

void ApiAccountInfoModel::updateModel(const QJsonObject &accountInfoObject, const QJsonObject &serverConfig)
{
    beginResetModel();
    // A missing or wrongly typed key falls back to an empty array, 0, an empty text or false, so
    // no value of the previous reply survives an update.
    m_availableCountries = accountInfoObject.value(QLatin1String("available_countries")).toArray();
    m_issuedConfigs = accountInfoObject.value(QLatin1String("issued_configs")).toArray();
    m_activeDeviceCount = accountInfoObject.value(QLatin1String("active_device_count")).toInt();
    m_maxDeviceCount = accountInfoObject.value(QLatin1String("max_device_count")).toInt();
    m_subscriptionEndDate = accountInfoObject.value(QLatin1String("subscription_end_date")).toString();
    m_configType = getConfigType(serverConfig);
    // Taken from the stored record, not from the reply; without an api_config object the lookup
    // runs on an empty object and gives false.
    m_isInAppPurchase = serverConfig.value(QLatin1String("api_config"))
                            .toObject()
                            .value(QLatin1String("is_in_app_purchase"))
                            .toBool();
    m_subscriptionDescription = accountInfoObject.value(QLatin1String("subscription_description")).toString();
    m_isRenewalAvailable = accountInfoObject.value(QLatin1String("is_renewal_available")).toBool();
    m_supportInfo = accountInfoObject.value(QLatin1String("support_info")).toObject();
    endResetModel();
}

bool ApiAccountInfoModel::hasCheckableEndDate() const
{
    return !isFreeService() && !m_isInAppPurchase && !m_subscriptionEndDate.isEmpty();
}

bool ApiAccountInfoModel::hasExpiredWorker() const
{
    // One outdated entry is enough, whatever its source type; equal times do not count, and an
    // empty list gives false.
    for (const QJsonValue &value : m_issuedConfigs) {
        const IssuedConfig entry = IssuedConfig::fromJson(value.toObject());
        // Qt orders an unparsable date-time before every valid one, so a
        // configuration never downloaded since its worker changed counts.
        const QDateTime lastDownloaded = QDateTime::fromString(entry.lastDownloaded, Qt::TextDate);
        const QDateTime workerLastUpdated = QDateTime::fromString(entry.workerLastUpdated, Qt::TextDate);
        if (lastDownloaded < workerLastUpdated)
            return true;
    }
    return false;
}

QString ApiAccountInfoModel::supportText(QLatin1StringView key) const
{
    // A key the reply did not carry gives an empty text.
    return m_supportInfo.value(key).toString();
}

QString ApiAccountInfoModel::getTelegramBotLink() const { return supportText(QLatin1StringView("telegram")); }
QString ApiAccountInfoModel::getEmailLink() const { return supportText(QLatin1StringView("email")); }
QString ApiAccountInfoModel::getBillingEmailLink() const { return supportText(QLatin1StringView("billing_email")); }
QString ApiAccountInfoModel::getSiteLink() const { return supportText(QLatin1StringView("website_name")); }
QString ApiAccountInfoModel::getFullSiteLink() const { return supportText(QLatin1StringView("website")); }

} // namespace corvel
