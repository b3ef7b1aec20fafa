/*
 * Describes the protocol of one loaded container as a single read-only row. The protocol is
 * derived from the container on every read, and the page numbers, names and type flags follow from
 * it, while the raw text and the client flag come from the stored protocol configuration.
 * updateModel replaces both parts together; until it brings a real container the model has no
 * rows.
 */
#include "client/models/protocolsmodel.h"

#include "client/base/pageloader.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"

namespace corvel {

namespace {

// Protocols without a case of their own, OpenVPN among them, open the OpenVPN page, so a new
// protocol needs a case here to get its own page.
int serverPage(Proto proto)
{
    switch (proto) {
    case Proto::WireGuard: return PageLoader::PageProtocolWireGuardSettings;
    case Proto::Cwg: return PageLoader::PageProtocolCwgSettings;
    case Proto::Ikev2: return PageLoader::PageProtocolIKev2Settings;
    case Proto::Xray: return PageLoader::PageProtocolXraySettings;
    case Proto::TorWebSite: return PageLoader::PageServiceTorWebsiteSettings;
    case Proto::Dns: return PageLoader::PageServiceDnsSettings;
    case Proto::Sftp: return PageLoader::PageServiceSftpSettings;
    case Proto::Socks5Proxy: return PageLoader::PageServiceSocksProxySettings;
    case Proto::MtProxy: return PageLoader::PageServiceMtProxySettings;
    case Proto::Telemt: return PageLoader::PageServiceTelemtSettings;
    case Proto::TProxy: return PageLoader::PageServiceTProxySettings;
    default: return PageLoader::PageProtocolOpenVpnSettings;
    }
}

// Only WireGuard and Cwg have a separate client page. The others get the OpenVPN page, for example
// Xray, so a page number here does not show that client settings exist.
int clientPage(Proto proto)
{
    switch (proto) {
    case Proto::WireGuard: return PageLoader::PageProtocolWireGuardClientSettings;
    case Proto::Cwg: return PageLoader::PageProtocolCwgClientSettings;
    default: return PageLoader::PageProtocolOpenVpnSettings;
    }
}

} // namespace

// A valid parent means a child level, which a flat list does not have, so it counts no rows.
int ProtocolsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || m_container == DockerContainer::None ? 0 : 1;
}

QString ProtocolsModel::normalizedRawConfig(const QString &nativeConfig)
{
    QString text = nativeConfig;
    // Removing every carriage return first turns "\r\n" into "\n", leaving one separator to split
    // on.
    text.remove(QLatin1Char('\r'));
    QString result;
    // Each separator is put back and one is added after the last line, so the result is exactly
    // one character longer than the text: "a\nb" (3) becomes "a\nb\n" (4).
    result.reserve(text.size() + 1);
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        result += line;
        result += QLatin1Char('\n');
    }
    return result;
}

QVariant ProtocolsModel::data(const QModelIndex &index, int role) const
{
    // An index from another model or a row past the first is refused, as is any read before a
    // container is set.
    if (!index.isValid() || index.model() != this || index.row() != 0 || m_container == DockerContainer::None)
        return {};
    const Proto proto = ContainerProps::defaultProtocol(m_container);
    switch (role) {
    case ProtocolNameRole: return ProtocolProps::protocolHumanNames().value(proto);
    case ServerProtocolPageRole: return serverPage(proto);
    case ClientProtocolPageRole: return clientPage(proto);
    case ProtocolIndexRole: return int(proto);
    case ProtocolStringRole: return ProtocolProps::protoToString(proto);
    case RawConfigRole: return normalizedRawConfig(m_protocolConfig.nativeConfig());
    // The raw text cannot answer this: an empty configuration still normalizes to a single line
    // feed. Both the client part and its text must be present.
    case IsClientProtocolExistsRole:
        return m_protocolConfig.hasClientConfig() && !m_protocolConfig.nativeConfig().isEmpty();
    case IsWireGuardRole: return proto == Proto::WireGuard;
    case IsCwgRole: return proto == Proto::Cwg;
    case IsOpenVpnRole: return proto == Proto::OpenVpn;
    case IsXrayRole: return proto == Proto::Xray;
    case IsSftpRole: return proto == Proto::Sftp;
    case IsIpsecRole: return proto == Proto::Ikev2;
    case IsSocks5ProxyRole: return proto == Proto::Socks5Proxy;
    case IsMtProxyRole: return proto == Proto::MtProxy;
    case IsTelemtRole: return proto == Proto::Telemt;
    case IsTProxyRole: return proto == Proto::TProxy;
    default: return {};
    }
}

QHash<int, QByteArray> ProtocolsModel::roleNames() const
{
    return {{ProtocolNameRole, "protocolName"},
            {ServerProtocolPageRole, "serverProtocolPage"},
            {ClientProtocolPageRole, "clientProtocolPage"},
            {ProtocolIndexRole, "protocolIndex"},
            {ProtocolStringRole, "protocolString"},
            {RawConfigRole, "rawConfig"},
            {IsClientProtocolExistsRole, "isClientProtocolExists"},
            {IsWireGuardRole, "isWireGuard"},
            {IsCwgRole, "isCwg"},
            {IsOpenVpnRole, "isOpenVpn"},
            {IsXrayRole, "isXray"},
            {IsSftpRole, "isSftp"},
            {IsIpsecRole, "isIpsec"},
            {IsSocks5ProxyRole, "isSocks5Proxy"},
            {IsMtProxyRole, "isMtProxy"},
            {IsTelemtRole, "isTelemt"},
            {IsTProxyRole, "isTProxy"}};
}

void ProtocolsModel::updateModel(const ContainerConfig &containerConfig)
{
    // Container and configuration change within one reset, so views never see the protocol of one
    // container beside the text of another.
    beginResetModel();
    m_container = containerConfig.container;
    m_protocolConfig = containerConfig.protocolConfig;
    endResetModel();
}

} // namespace corvel
