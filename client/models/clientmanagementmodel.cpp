/*
 * Presents a JSON array of client entries as rows, decoding the JSON at each read. An entry has
 * its id at the top level and the other values shown here in a nested userData object. New data
 * replaces the array in a reset, while a rename rewrites one entry in place and announces just the
 * name.
 */
#include "client/models/clientmanagementmodel.h"

#include <QJsonObject>

namespace corvel {

namespace {

constexpr QLatin1StringView kUserData("userData");
constexpr QLatin1StringView kClientName("clientName");

} // namespace

int ClientManagementModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_clients.size());
}

QVariant ClientManagementModel::data(const QModelIndex &index, int role) const
{
    // An index made by another model is turned away, since its row number could stand for a
    // different client here.
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= m_clients.size())
        return {};
    const QJsonObject entry = m_clients.at(index.row()).toObject();
    // toObject() gives an empty object for a missing or mistyped value, so the reads below yield
    // empty text.
    const QJsonObject userData = entry.value(kUserData).toObject();
    switch (role) {
    case ClientIdRole: return entry.value(QLatin1String("clientId")).toString();
    case ClientNameRole: return userData.value(kClientName).toString();
    case CreationDateRole: return userData.value(QLatin1String("creationDate")).toString();
    case LatestHandshakeRole: return userData.value(QLatin1String("latestHandshake")).toString();
    case DataReceivedRole: return userData.value(QLatin1String("dataReceived")).toString();
    case DataSentRole: return userData.value(QLatin1String("dataSent")).toString();
    case AllowedIpsRole: return userData.value(QLatin1String("allowed_ips")).toString();
    default: return {};
    }
}

QHash<int, QByteArray> ClientManagementModel::roleNames() const
{
    return {{ClientIdRole, "clientId"},
            {ClientNameRole, "clientName"},
            {CreationDateRole, "creationDate"},
            {LatestHandshakeRole, "latestHandshake"},
            {DataReceivedRole, "dataReceived"},
            {DataSentRole, "dataSent"},
            {AllowedIpsRole, "allowedIps"}};
}

void ClientManagementModel::updateModel(const QJsonArray &clients)
{
    beginResetModel();
    m_clients = clients;
    endResetModel();
}

void ClientManagementModel::updateClientName(int row, const QString &newName)
{
    if (row < 0 || row >= m_clients.size())
        return;
    // Qt's JSON getters return copies, so the new name has to be carried back up: into userData,
    // then the entry, then the array. Skipping a step would lose the rename.
    QJsonObject entry = m_clients.at(row).toObject();
    QJsonObject userData = entry.value(kUserData).toObject();
    userData.insert(kClientName, newName);
    entry.insert(kUserData, userData);
    m_clients.replace(row, entry);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {ClientNameRole});
}

} // namespace corvel
