/*
 * Shows a copied list of sites, one row each, with nothing editable. updateModel() swaps the whole
 * list inside a model reset, so views drop their old rows and indexes.
 */
#include "client/models/ipsplittunnelingmodel.h"

namespace corvel {

IpSplitTunnelingModel::~IpSplitTunnelingModel() = default;

int IpSplitTunnelingModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_sites.size());
}

QVariant IpSplitTunnelingModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto &site = m_sites.at(index.row());
    switch (role) {
    case UrlRole:
        return site.first;
    case IpRole:
        // Addresses "a" and "b" read as "a, b"; a site with none reads as an empty text.
        return site.second.join(QLatin1String(", "));
    default:
        return {};
    }
}

QHash<int, QByteArray> IpSplitTunnelingModel::roleNames() const
{
    return { { UrlRole, "url" }, { IpRole, "ip" } };
}

void IpSplitTunnelingModel::updateModel(const QList<std::pair<QString, QStringList>> &sites)
{
    beginResetModel();
    m_sites = sites;
    endResetModel();
}

} // namespace corvel
