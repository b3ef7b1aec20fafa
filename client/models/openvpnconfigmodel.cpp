/*
 * Serves the OpenVPN settings to the page as one row and writes its edits back. updateModel loads
 * a configuration and fills its gaps; from then on data and setData both work on the edited copy
 * inside m_settings, and getProtocolConfig takes the result from there. The container given at
 * load decides the default transport and whether port, transport and removal are open to the user.
 */
#include "client/models/openvpnconfigmodel.h"

namespace corvel {

namespace {

// Replaces only an empty field, so a stored value, even an unusual one, survives loading.
void fillEmpty(QString &field, const char *value)
{
    if (field.isEmpty())
        field = QLatin1String(value);
}

} // namespace

OpenVpnConfigModel::OpenVpnConfigModel(QObject *parent) : SingleRowModel(parent) {}

QVariant OpenVpnConfigModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index))
        return {};
    const OpenVpnServerConfig &server = m_settings.edited.serverConfig;
    // Drives the three read-only roles at the end of the switch: true for the OpenVPN container,
    // false for any other host container.
    const bool ownContainer = m_container == DockerContainer::OpenVpn;
    switch (role) {
    case SubnetAddressRole: return server.subnetAddress;
    case TransportProtoRole: return server.transportProto;
    case PortRole: return server.port;
    // The role is the inverse of the stored flag: ncpDisable false reads as true here, and setData
    // negates again on the way back.
    case AutoNegotiateEncryprionRole: return !server.ncpDisable;
    case HashRole: return server.hash;
    case CipherRole: return server.cipher;
    case TlsAuthRole: return server.tlsAuth;
    // Without a client part the lock reads as on; updateModel creates that part, so this covers
    // reads before a load.
    case BlockDnsRole: return m_settings.edited.clientConfig ? m_settings.edited.clientConfig->blockOutsideDns : true;
    case AdditionalClientCommandsRole: return server.additionalClientConfig;
    case AdditionalServerCommandsRole: return server.additionalServerConfig;
    case IsPortEditableRole:
    case IsTransportProtoEditableRole:
    case HasRemoveButtonRole: return ownContainer;
    default: return {};
    }
}

bool OpenVpnConfigModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!isRow(index))
        return false;
    OpenVpnServerConfig &server = m_settings.edited.serverConfig;
    switch (role) {
    case SubnetAddressRole: server.subnetAddress = value.toString(); break;
    case TransportProtoRole: server.transportProto = value.toString(); break;
    case PortRole: server.port = value.toString(); break;
    case AutoNegotiateEncryprionRole: server.ncpDisable = !value.toBool(); break;
    case HashRole: server.hash = value.toString(); break;
    case CipherRole: server.cipher = value.toString(); break;
    case TlsAuthRole: server.tlsAuth = value.toBool(); break;
    case BlockDnsRole:
        // The client part is optional and must exist before it is written through; an edit creates
        // it on demand.
        if (!m_settings.edited.clientConfig)
            m_settings.edited.clientConfig.emplace();
        m_settings.edited.clientConfig->blockOutsideDns = value.toBool();
        break;
    case AdditionalClientCommandsRole: server.additionalClientConfig = value.toString(); break;
    case AdditionalServerCommandsRole: server.additionalServerConfig = value.toString(); break;
    // Unknown roles and the three read-only ones end here, before rowChanged, so a refused edit
    // announces nothing.
    default: return false;
    }
    rowChanged(role);
    return true;
}

QHash<int, QByteArray> OpenVpnConfigModel::roleNames() const
{
    // Views bind by these strings, so the spelling of "autoNegotiateEncryprion" has to match on
    // both sides.
    return {{SubnetAddressRole, "subnetAddress"},
            {TransportProtoRole, "transportProto"},
            {PortRole, "port"},
            {AutoNegotiateEncryprionRole, "autoNegotiateEncryprion"},
            {HashRole, "hash"},
            {CipherRole, "cipher"},
            {TlsAuthRole, "tlsAuth"},
            {BlockDnsRole, "blockDns"},
            {AdditionalClientCommandsRole, "additionalClientCommands"},
            {AdditionalServerCommandsRole, "additionalServerCommands"},
            {IsPortEditableRole, "isPortEditable"},
            {IsTransportProtoEditableRole, "isTransportProtoEditable"},
            {HasRemoveButtonRole, "hasRemoveButton"}};
}

void OpenVpnConfigModel::updateModel(DockerContainer container, const OpenVpnProtocolConfig &protocolConfig)
{
    // The container changes inside the reset too, because the editable roles and the transport
    // default depend on it.
    beginResetModel();
    m_container = container;
    // Defaults are applied to the configuration that load passes in. An empty transport becomes
    // "udp" in the OpenVPN container and "tcp" in any other. The client part is created before its
    // DNS flag is read, since reading through an empty optional is undefined.
    m_settings.load(protocolConfig, [container](OpenVpnProtocolConfig &config) {
        OpenVpnServerConfig &server = config.serverConfig;
        fillEmpty(server.subnetAddress, "10.8.0.0");
        fillEmpty(server.port, "1194");
        fillEmpty(server.transportProto, container == DockerContainer::OpenVpn ? "udp" : "tcp");
        fillEmpty(server.cipher, "AES-256-GCM");
        fillEmpty(server.hash, "SHA512");
        if (!config.clientConfig)
            config.clientConfig.emplace();
        // Extra client commands come with the DNS lock the page shows for them.
        if (!config.clientConfig->blockOutsideDns && !server.additionalClientConfig.isEmpty())
            config.clientConfig->blockOutsideDns = true;
    });
    endResetModel();
}

OpenVpnProtocolConfig OpenVpnConfigModel::getProtocolConfig()
{
    return m_settings.take();
}

} // namespace corvel
