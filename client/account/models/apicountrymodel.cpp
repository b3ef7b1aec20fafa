/*
 * Joins two lists from the gateway by country code: the countries, which make the rows, and the
 * configurations issued for them, kept in a hash. Each update method replaces only its own list,
 * and data does the join on every read, so the two may be called in either order.
 */
#include "client/account/models/apicountrymodel.h"

#include "client/account/models/modelroles.h"
#include "common/model/countrycode.h"
#include "common/model/jsonfields.h"

namespace corvel {

int ApiCountryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_countries.size());
}

QHash<int, QByteArray> ApiCountryModel::roleNames() const
{
    static const QHash<int, QByteArray> names{
        {CountryNameRole, "countryName"},   {CountryCodeRole, "countryCode"},
        {CountryImageCodeRole, "countryImageCode"}, {IsIssuedRole, "isIssued"},
        {IsWorkerExpiredRole, "isWorkerExpired"},
    };
    return names;
}

QVariant ApiCountryModel::data(const QModelIndex &index, int role) const
{
    if (!isListRow(*this, index))
        return {};
    const Country &country = m_countries.at(index.row());
    const auto issued = m_issuedByCountry.constFind(country.code);
    switch (role) {
    case CountryNameRole:
        return country.name;
    case CountryCodeRole:
        return country.code;
    case CountryImageCodeRole:
        return normalizeCountryCode(country.imageCode, country.code);
    case IsIssuedRole:
        return issued != m_issuedByCountry.cend();
    // A country without an issued configuration is never expired. Downloaded "2025-03-01" with a
    // worker updated "2025-03-02" gives true, equal texts give false, and an empty download text
    // sorts before any other.
    case IsWorkerExpiredRole:
        // The gateway writes both in one sortable form, compared as texts.
        return issued != m_issuedByCountry.cend() && issued->lastDownloaded < issued->workerLastUpdated;
    default:
        return {};
    }
}

void ApiCountryModel::updateModel(const QJsonArray &countries, const QString &currentCountryCode)
{
    using jsonfield::text;
    beginResetModel();
    m_countries.clear();
    m_countries.reserve(countries.size());
    // Every entry is appended, even one that is not an object, so the array position i is also the
    // row number.
    for (qsizetype i = 0; i < countries.size(); ++i) {
        const QJsonObject entry = countries.at(i).toObject();
        Country country{text(entry, "server_country_name"), text(entry, "server_country_code"),
                        text(entry, "server_country_code_l10n")};
        // With the codes DE, FR, DE and DE as the current one, the index is set to 0 and then to
        // 2.
        if (country.code == currentCountryCode) {
            m_currentIndex = int(i);
            emit currentIndexChanged(m_currentIndex);
        }
        m_countries.append(std::move(country));
    }
    endResetModel();
}

void ApiCountryModel::updateIssuedConfigsInfo(const QJsonArray &issuedConfigs)
{
    // A full reset, because a new set of issued configurations can change the issued and expired
    // roles of any row.
    beginResetModel();
    m_issuedByCountry.clear();
    for (const QJsonValue &value : issuedConfigs) {
        IssuedConfig entry = IssuedConfig::fromJson(value.toObject());
        if (entry.sourceType == IssuedConfig::kCountrySource)
            m_issuedByCountry.insert(entry.countryCode, std::move(entry));
    }
    endResetModel();
}

void ApiCountryModel::setCurrentIndex(int i)
{
    m_currentIndex = i;
    emit currentIndexChanged(i);
}

} // namespace corvel
