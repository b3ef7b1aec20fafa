/*
 * Parses the gateway's catalogue into service records, one per row, and keeps the index of the
 * selected one. updateModel accepts a list of services or a reply that is itself one service, and
 * both go through parseService. The selection is a plain index that may point outside the rows, so
 * every read of the selected service goes through hasSelectedRow first. serviceSelectionChanged
 * follows each update and each new selection, and tells listeners to read the selected service
 * again.
 */
#include "client/account/models/apiservicesmodel.h"

#include <QCoreApplication>

#include "client/account/models/localday.h"
#include "client/account/models/modelroles.h"
#include "common/model/jsonfields.h"

namespace corvel {

namespace {

// Premium wins over free, and a service that is neither shows its general description. Only a free
// service that is unavailable gets the red notice, appended to its card text.
QString cardDescription(const ServiceRecord &service)
{
    if (service.isPremium())
        return service.cardDescription;
    if (!service.isFree())
        return service.description;
    if (service.available)
        return service.cardDescription;
    return service.cardDescription
        + QCoreApplication::translate(
               "ApiServicesModel",
               "<p><a style=\"color: #EB5757;\">Not available in your region. If you have VPN enabled, disable it, "
               "return to the previous screen, and try again.</a>");
}

} // namespace

ServiceRecord ApiServicesModel::parseService(const QJsonObject &entry)
{
    using jsonfield::text;
    // The values come from three levels: the entry itself, its description and its subscription. A
    // missing nested object becomes an empty one, so the lookups below need no checks.
    const QJsonObject description = entry.value(QLatin1String("service_description")).toObject();
    const QJsonObject subscription = entry.value(QLatin1String("subscription")).toObject();
    const QJsonValue available = entry.value(QLatin1String("is_available"));

    ServiceRecord service;
    // Only an explicit false takes a service away; anything else (absent,
    // null, a number, a text) leaves it available.
    service.available = !available.isBool() || available.toBool();
    service.serviceType = text(entry, "service_type");
    service.serviceProtocol = text(entry, "service_protocol");
    service.storeEndpoint = text(entry, "store_endpoint");
    service.serviceName = text(description, "service_name");
    service.description = text(description, "description");
    service.cardDescription = text(description, "card_description");
    service.termsOfUseUrl = text(description, "terms_of_use_url");
    service.privacyPolicyUrl = text(description, "privacy_policy_url");
    service.serviceInfo = entry.value(QLatin1String("service_info")).toObject();
    service.supportInfo = entry.value(QLatin1String("support_info")).toObject();
    service.endDate = text(subscription, "end_date");
    service.availableCountries = entry.value(QLatin1String("available_countries")).toArray();
    service.subscriptionPlans = description.value(QLatin1String("subscription_plans")).toArray();
    service.benefits = description.value(QLatin1String("benefits")).toArray();
    service.minPriceLabel = text(description, "min_price_label").trimmed();
    return service;
}

int ApiServicesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_services.size());
}

QHash<int, QByteArray> ApiServicesModel::roleNames() const
{
    static const QHash<int, QByteArray> names{
        {NameRole, "name"},
        {CardDescriptionRole, "cardDescription"},
        {ServiceDescriptionRole, "serviceDescription"},
        {IsServiceAvailableRole, "isServiceAvailable"},
        {IsPremiumRole, "isPremium"},
        {HasSubscriptionPlansRole, "hasSubscriptionPlans"},
        {PriceRole, "price"},
        {EndDateRole, "endDate"},
        {TermsOfUseUrlRole, "termsOfUseUrl"},
        {PrivacyPolicyUrlRole, "privacyPolicyUrl"},
        {ShowRecommendedRole, "showRecommended"},
        {OrderRole, "order"},
    };
    return names;
}

QVariant ApiServicesModel::data(const QModelIndex &index, int role) const
{
    if (!isListRow(*this, index))
        return {};
    const ServiceRecord &service = m_services.at(index.row());
    switch (role) {
    case NameRole:
        return service.serviceName;
    case CardDescriptionRole:
        return cardDescription(service);
    case ServiceDescriptionRole:
        return service.description;
    case IsServiceAvailableRole:
        // Only a free service can show as unavailable; for others the parsed flag is ignored here.
        return !service.isFree() || service.available;
    case IsPremiumRole:
    case ShowRecommendedRole:
        return service.isPremium();
    case HasSubscriptionPlansRole:
        return !service.subscriptionPlans.isEmpty();
    case PriceRole:
        return service.minPriceLabel;
    case EndDateRole:
        return localDayText(service.endDate);
    case TermsOfUseUrlRole:
        return service.termsOfUseUrl;
    case PrivacyPolicyUrlRole:
        return service.privacyPolicyUrl;
    case OrderRole:
        // Premium gets 0 and free gets 1, so an ascending sort puts premium first; a service of
        // another kind has no order and gives an invalid value.
        if (service.isPremium())
            return 0;
        if (service.isFree())
            return 1;
        return {};
    default:
        return {};
    }
}

ServiceRecord ApiServicesModel::selectedService() const
{
    return hasSelectedRow() ? m_services.at(m_selectedIndex) : ServiceRecord();
}

void ApiServicesModel::updateModel(const QJsonObject &data)
{
    beginResetModel();
    m_services.clear();
    // Read from the top level for both forms of reply.
    m_userCountryCode = data.value(QLatin1String("user_country_code")).toString();
    const QJsonArray services = data.value(QLatin1String("services")).toArray();
    if (services.isEmpty()) {
        // A reply for one service carries that service at its top level.
        m_services.append(parseService(data));
        m_selectedIndex = 0;
    } else {
        m_services.reserve(services.size());
        for (const QJsonValue &entry : services)
            m_services.append(parseService(entry.toObject()));
    }
    // Keeps the selected position across a refresh where it still exists: index 1 stays with 2 new
    // rows, index 3 returns to 0. A negative index passes this test, so "nothing selected"
    // survives a list refresh.
    if (m_selectedIndex >= m_services.size())
        m_selectedIndex = 0;
    endResetModel();
    // Sent after the reset has ended, so listeners already read the new rows, and sent even when
    // the index is unchanged, because the record behind it may be another one.
    emit serviceSelectionChanged();
}

void ApiServicesModel::setServiceIndex(int index)
{
    m_selectedIndex = index;
    emit serviceSelectionChanged();
}

QVariant ApiServicesModel::getSelectedServiceData(const QString &roleString) const
{
    const int role = roleForName(*this, roleString);
    // The selection is checked before an index is built from it, as setServiceIndex accepts any
    // number.
    if (role < 0 || !hasSelectedRow())
        return {};
    return data(index(m_selectedIndex), role);
}

int ApiServicesModel::serviceIndexForType(const QString &type) const
{
    // Compares the type exactly, including case. The result can go straight to setServiceIndex,
    // where -1 leaves nothing selected.
    for (qsizetype row = 0; row < m_services.size(); ++row) {
        if (m_services.at(row).serviceType == type)
            return int(row);
    }
    return -1;
}

} // namespace corvel
