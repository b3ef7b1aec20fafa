/*
 * Presents one WireGuard configuration as a single row that a page reads and edits by role.
 * updateModel() loads it with the defaults filled in, setData() writes straight into the edited
 * copy, and getProtocolConfig() hands that copy back. Whether the client part survives depends on
 * comparing the server settings with those loaded.
 */
#include "client/models/wireguardconfigmodel.h"

namespace corvel {

WireGuardConfigModel::WireGuardConfigModel(QObject *parent) : SingleRowModel(parent) {}

QVariant WireGuardConfigModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index))
        return {};
    switch (role) {
    case SubnetAddressRole: return m_settings.edited.serverConfig.subnetAddress;
    case PortRole: return m_settings.edited.serverConfig.port;
    // Without a client part the default MTU is shown but not stored; only setData() creates the
    // part.
    case ClientMtuRole:
        return m_settings.edited.clientConfig ? m_settings.edited.clientConfig->mtu : QString::fromLatin1(vpnsettings::kDefaultClientMtu);
    default: return {};
    }
}

bool WireGuardConfigModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!isRow(index))
        return false;
    switch (role) {
    case SubnetAddressRole: m_settings.edited.serverConfig.subnetAddress = value.toString(); break;
    case PortRole: m_settings.edited.serverConfig.port = value.toString(); break;
    case ClientMtuRole:
        // The MTU belongs to the optional client part, which must exist before it is written.
        if (!m_settings.edited.clientConfig)
            m_settings.edited.clientConfig.emplace();
        m_settings.edited.clientConfig->mtu = value.toString();
        break;
    default: return false;
    }
    rowChanged(role);
    return true;
}

QHash<int, QByteArray> WireGuardConfigModel::roleNames() const
{
    return {{SubnetAddressRole, "subnetAddress"}, {PortRole, "port"}, {ClientMtuRole, "clientMtu"}};
}

void WireGuardConfigModel::updateModel(DockerContainer container, const WireGuardProtocolConfig &protocolConfig)
{
    beginResetModel();
    m_container = container;
    // Runs inside the reset, so views reread the row only once the new values are in place.
    m_settings.load(protocolConfig, vpnsettings::fillWireGuardFamilyDefaults<WireGuardProtocolConfig>);
    endResetModel();
}

WireGuardProtocolConfig WireGuardConfigModel::getProtocolConfig()
{
    return m_settings.take();
}

bool WireGuardConfigModel::isServerSettingsEqual() const
{
    return m_settings.isServerSettingsEqual();
}

} // namespace corvel
