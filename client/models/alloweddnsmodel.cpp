/*
 * Serves a list of address strings to a view under a single role, swapping the entire list in a
 * reset when a new one arrives.
 */
#include "client/models/alloweddnsmodel.h"

namespace corvel {

AllowedDnsModel::~AllowedDnsModel() = default;

int AllowedDnsModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_dnsServers.size());
}

QVariant AllowedDnsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || role != IpRole)
        return {};
    return m_dnsServers.at(index.row());
}

QHash<int, QByteArray> AllowedDnsModel::roleNames() const
{
    return { { IpRole, "ip" } };
}

void AllowedDnsModel::updateModel(const QStringList &dnsServers)
{
    beginResetModel();
    m_dnsServers = dnsServers;
    endResetModel();
}

} // namespace corvel
