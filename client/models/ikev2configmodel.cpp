/*
 * Answers both roles with an empty string and never reads the stored configuration, which is kept
 * only to be handed back. The reset in updateModel() makes attached views read the row again.
 */
#include "client/models/ikev2configmodel.h"

namespace corvel {

Ikev2ConfigModel::Ikev2ConfigModel(QObject *parent) : SingleRowModel(parent) {}

QVariant Ikev2ConfigModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index) || (role != PortRole && role != CipherRole))
        return {};
    return QString();
}

bool Ikev2ConfigModel::setData(const QModelIndex &index, const QVariant &, int role)
{
    if (!isRow(index) || (role != PortRole && role != CipherRole))
        return false;
    // The change is announced although nothing was stored, so a view reads the empty text back.
    rowChanged(role);
    return true;
}

QHash<int, QByteArray> Ikev2ConfigModel::roleNames() const
{
    return {{PortRole, "port"}, {CipherRole, "cipher"}};
}

void Ikev2ConfigModel::updateModel(DockerContainer container, const Ikev2ProtocolConfig &protocolConfig)
{
    beginResetModel();
    m_container = container;
    m_config = protocolConfig;
    endResetModel();
}

} // namespace corvel
