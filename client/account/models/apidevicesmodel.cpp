/*
 * Filters the account's issued configurations down to those held by devices and shows one row for
 * each. The installation id passed to updateModel is stored with them, and data compares it with
 * each row's id when the current-device role is read.
 */
#include "client/account/models/apidevicesmodel.h"

#include "client/account/models/localday.h"
#include "client/account/models/modelroles.h"

namespace corvel {

int ApiDevicesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_devices.size());
}

QHash<int, QByteArray> ApiDevicesModel::roleNames() const
{
    static const QHash<int, QByteArray> names{
        {OsVersionRole, "osVersion"},   {SupportTagRole, "supportTag"},       {CountryCodeRole, "countryCode"},
        {LastUpdateRole, "lastUpdate"}, {IsCurrentDeviceRole, "isCurrentDevice"},
    };
    return names;
}

QVariant ApiDevicesModel::data(const QModelIndex &index, int role) const
{
    if (!isListRow(*this, index))
        return {};
    const IssuedConfig &device = m_devices.at(index.row());
    switch (role) {
    case OsVersionRole:
        return device.osVersion;
    case SupportTagRole:
        return device.installationUuid;
    case CountryCodeRole:
        return device.countryCode;
    case LastUpdateRole:
        return localDayText(device.lastDownloaded);
    case IsCurrentDeviceRole:
        // Nothing enforces a single match: every row that carries this installation's id is marked
        // as current.
        return device.installationUuid == m_currentInstallationUuid;
    default:
        return {};
    }
}

void ApiDevicesModel::updateModel(const QJsonArray &issuedConfigs, const QString &currentInstallationUuid)
{
    beginResetModel();
    // Set inside the reset together with the rows, so a view never compares new devices with the
    // previous id.
    m_currentInstallationUuid = currentInstallationUuid;
    m_devices.clear();
    for (const QJsonValue &value : issuedConfigs) {
        IssuedConfig entry = IssuedConfig::fromJson(value.toObject());
        if (entry.sourceType == IssuedConfig::kDeviceSource)
            m_devices.append(std::move(entry));
    }
    endResetModel();
}

} // namespace corvel
