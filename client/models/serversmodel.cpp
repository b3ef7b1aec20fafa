/*
 * Presents a list of server descriptions as rows, with the default server kept beside them as an
 * id that is compared with the row's own when IsDefaultRole is read. Since the marker is computed,
 * moving it alters no row: setDefaultServerId looks up the row that loses it and the row that
 * gains it and announces those. updateModel swaps rows and id together inside a reset.
 */
#include "client/models/serversmodel.h"

namespace corvel {

ServersModel::~ServersModel() = default;

int ServersModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ServersModel::data(const QModelIndex &index, int role) const
{
    // QList::at() needs a row in range, so an index that no longer fits, say row 3 when two rows
    // are left, gets an empty QVariant instead.
    if (!index.isValid() || index.column() != 0 || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const ServerDescription &row = m_rows.at(index.row());
    switch (role) {
    case NameRole: return row.name;
    // Backend records describe themselves; the others add where they point.
    case ServerDescriptionRole: return row.apiVersion != 0 ? row.baseDescription : row.baseDescription + row.hostName;
    case HostNameRole: return row.hostName;
    case ServerIdRole: return row.serverId;
    case CredentialsLoginRole: return row.credentials.userName;
    // An empty default names no server, not even one stored without an id.
    case IsDefaultRole: return !m_defaultServerId.isEmpty() && row.serverId == m_defaultServerId;
    case HasWriteAccessRole: return row.hasWriteAccess;
    case DefaultContainerRole: return QVariant::fromValue(row.defaultContainer);
    case HasInstalledContainersRole: return row.hasInstalledContainers;
    case IsServerFromGatewayApiRole: return row.isServerFromGatewayApi;
    case IsSubscriptionExpiredRole: return row.isSubscriptionExpired;
    case IsSubscriptionExpiringSoonRole: return row.isSubscriptionExpiringSoon;
    default: return {};
    }
}

QHash<int, QByteArray> ServersModel::roleNames() const
{
    return {{NameRole, "name"},
            {ServerDescriptionRole, "serverDescription"},
            {HostNameRole, "hostName"},
            {ServerIdRole, "serverId"},
            {CredentialsLoginRole, "credentialsLogin"},
            {IsDefaultRole, "isDefault"},
            {HasWriteAccessRole, "hasWriteAccess"},
            {DefaultContainerRole, "defaultContainer"},
            {HasInstalledContainersRole, "hasInstalledContainers"},
            {IsServerFromGatewayApiRole, "isServerFromGatewayApi"},
            {IsSubscriptionExpiredRole, "isSubscriptionExpired"},
            {IsSubscriptionExpiringSoonRole, "isSubscriptionExpiringSoon"}};
}

void ServersModel::updateModel(const QList<ServerDescription> &descriptions, const QString &defaultServerId)
{
    beginResetModel();
    m_rows = descriptions;
    m_defaultServerId = defaultServerId;
    endResetModel();
}

void ServersModel::setDefaultServerId(const QString &serverId)
{
    if (serverId == m_defaultServerId)
        return;
    // The old row is found through m_defaultServerId, so it must be looked up before the id is
    // overwritten. The signals come after the new id is stored, because a view may call data() as
    // soon as dataChanged reaches it.
    const int oldRow = rowOfServer(m_defaultServerId);
    const int newRow = rowOfServer(serverId);
    m_defaultServerId = serverId;
    announceDefaultMarker(oldRow);
    announceDefaultMarker(newRow);
}

int ServersModel::rowOfServer(const QString &serverId) const
{
    if (serverId.isEmpty())
        return -1;
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).serverId == serverId)
            return row;
    }
    return -1;
}

void ServersModel::announceDefaultMarker(int row)
{
    // A -1 from rowOfServer ends here: clearing the default with an empty id announces the old row
    // alone.
    if (row < 0 || row >= m_rows.size())
        return;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {IsDefaultRole});
}

} // namespace corvel
