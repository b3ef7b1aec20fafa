/*
 * Answers questions about container kinds by joining two sources: what ContainerProps says of a
 * kind and the map of configurations stored for one server. The row number is itself the
 * DockerContainer value, so a refill changes what rows say but not how many there are. data()
 * checks the index and passes on to rowData(); the getters for configuration, support and service
 * go back through data(), so a page and a view get the same answers. The processed row is kept
 * apart from the map.
 */
#include "client/models/containersmodel.h"

#include "common/core/containerprops.h"

namespace corvel {

namespace {

// Stored configurations of CorvelWG's first generation that the user did not
// import are the product's own legacy servers.
bool isLegacyCwg(DockerContainer container, bool foreign)
{
    return container == DockerContainer::Cwg && !foreign;
}

} // namespace

// The row count is taken once and is const, so the bounds checks in this class and rowCount()
// cannot drift apart.
ContainersModel::ContainersModel(QObject *parent)
    : QAbstractListModel(parent), m_containerCount(ContainerProps::containerCount())
{
}

ContainersModel::~ContainersModel() = default;

int ContainersModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_containerCount;
}

QVariant ContainersModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() != 0)
        return {};
    return rowData(index.row(), role);
}

QVariant ContainersModel::rowData(int row, int role) const
{
    if (row < 0 || row >= m_containerCount)
        return {};
    // The cast relies on the range check above and on the enumeration running from 0 without gaps.
    const auto container = DockerContainer(row);
    const auto stored = m_containers.constFind(container);
    const bool installed = stored != m_containers.cend();
    // "installed" has to be tested first, because otherwise "stored" is the end iterator and must
    // not be dereferenced. A kind that is not installed thus counts as not foreign, so a Cwg row
    // without a stored configuration also gets the legacy name.
    const bool foreign = installed && stored->protocolConfig.isThirdPartyConfig();
    const ServiceType service = ContainerProps::containerService(container);

    switch (role) {
    case NameRole:
        if (isLegacyCwg(container, foreign))
            return QStringLiteral("CorvelWG Legacy");
        return ContainerProps::containerHumanNames().value(container);
    case DescriptionRole:
        if (isLegacyCwg(container, foreign))
            return tr("CorvelWG is a special protocol from Corvel based on WireGuard. It provides high connection "
                      "speed and ensures stable operation even in the most challenging network conditions.");
        return ContainerProps::containerDescriptions().value(container);
    case DetailedDescriptionRole: return ContainerProps::containerDetailedDescriptions().value(container);
    case ServiceTypeRole: return int(service);
    // "None" is never a configuration, whatever the map holds for it.
    case ConfigRole:
        // A kind that is not installed answers an empty object, not an invalid value.
        return installed && container != DockerContainer::None ? stored->toJson() : QJsonObject();
    case IsThirdPartyConfigRole: return foreign;
    case DockerContainerRole: return row;
    case ContainerStringRole: return ContainerProps::containerToString(container);
    case IsEasySetupContainerRole: return ContainerProps::isEasySetupContainer(container);
    case EasySetupHeaderRole: return ContainerProps::easySetupHeader(container);
    case EasySetupDescriptionRole: return ContainerProps::easySetupDescription(container);
    case EasySetupOrderRole: return ContainerProps::easySetupOrder(container);
    case IsInstallationAllowedRole: return installationAllowed(container);
    case IsInstalledRole: return installed;
    // While the marker is -1 no row matches, since rows start at 0.
    case IsCurrentlyProcessedRole: return row == m_processedContainerIndex;
    // The same for each existing row, so isSupportedByCurrentPlatform() is false only for an index
    // outside the model.
    case IsSupportedRole: return true;
    case IsShareableRole: return ContainerProps::isShareable(container);
    case IsUnsupportedContainerRole: return ContainerProps::isUnsupportedContainer(container);
    case InstallPageOrderRole: return ContainerProps::installPageOrder(container);
    case IsVpnContainerRole: return service == ServiceType::Vpn;
    case IsServiceContainerRole: return service == ServiceType::Other;
    case IsIpsecRole: return container == DockerContainer::Ipsec;
    case IsDnsRole: return container == DockerContainer::Dns;
    case IsSftpRole: return container == DockerContainer::Sftp;
    case IsTorWebsiteRole: return container == DockerContainer::TorWebSite;
    case IsSocks5ProxyRole: return container == DockerContainer::Socks5Proxy;
    case IsMtProxyRole: return container == DockerContainer::MtProxy;
    case IsTelemtRole: return container == DockerContainer::Telemt;
    case IsTProxyRole: return container == DockerContainer::TProxy;
    default: return {};
    }
}

QHash<int, QByteArray> ContainersModel::roleNames() const
{
    return {{NameRole, "name"},
            {DescriptionRole, "description"},
            {DetailedDescriptionRole, "detailedDescription"},
            {ServiceTypeRole, "serviceType"},
            {ConfigRole, "config"},
            {IsThirdPartyConfigRole, "isThirdPartyConfig"},
            {DockerContainerRole, "dockerContainer"},
            {ContainerStringRole, "containerString"},
            {IsEasySetupContainerRole, "isEasySetupContainer"},
            {EasySetupHeaderRole, "easySetupHeader"},
            {EasySetupDescriptionRole, "easySetupDescription"},
            {EasySetupOrderRole, "easySetupOrder"},
            {IsInstallationAllowedRole, "isInstallationAllowed"},
            {IsInstalledRole, "isInstalled"},
            {IsCurrentlyProcessedRole, "isCurrentlyProcessed"},
            {IsSupportedRole, "isSupported"},
            {IsShareableRole, "isShareable"},
            {IsUnsupportedContainerRole, "isUnsupportedContainer"},
            {InstallPageOrderRole, "installPageOrder"},
            {IsVpnContainerRole, "isVpnContainer"},
            {IsServiceContainerRole, "isServiceContainer"},
            {IsIpsecRole, "isIpsec"},
            {IsDnsRole, "isDns"},
            {IsSftpRole, "isSftp"},
            {IsTorWebsiteRole, "isTorWebsite"},
            {IsSocks5ProxyRole, "isSocks5Proxy"},
            {IsMtProxyRole, "isMtProxy"},
            {IsTelemtRole, "isTelemt"},
            {IsTProxyRole, "isTProxy"}};
}

bool ContainersModel::installationAllowed(DockerContainer container)
{
    return container != DockerContainer::Cwg && !ContainerProps::isUnsupportedContainer(container);
}

void ContainersModel::updateModel(const ContainerConfigs &containers)
{
    beginResetModel();
    m_containers = containers;
    endResetModel();
}

void ContainersModel::setProcessedContainerIndex(int containerIndex)
{
    // Setting the same index again emits nothing.
    if (containerIndex == m_processedContainerIndex)
        return;
    const int oldRow = m_processedContainerIndex;
    // The new index is stored before either signal goes out, because a view may read the role
    // again from inside dataChanged and would otherwise still see the old marker. Moving from 2 to
    // 5, row 2 then reads false and row 5 true.
    m_processedContainerIndex = containerIndex;
    announceProcessedMarker(oldRow);
    announceProcessedMarker(containerIndex);
}

void ContainersModel::announceProcessedMarker(int row)
{
    // An index outside the rows is a legal marker meaning "no row", so it is passed over here:
    // going from -1 to 5 announces row 5 alone.
    if (row < 0 || row >= m_containerCount)
        return;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {IsCurrentlyProcessedRole});
}

QString ContainersModel::getProcessedContainerName() const
{
    if (m_processedContainerIndex < 0 || m_processedContainerIndex >= m_containerCount)
        return {};
    // The name comes straight from ContainerProps and not through NameRole, so the legacy wording
    // of rowData() does not apply here.
    return ContainerProps::containerHumanNames().value(DockerContainer(m_processedContainerIndex));
}

QJsonObject ContainersModel::getContainerConfig(int containerIndex) const
{
    // For an index out of range, index() is invalid, data() answers nothing and the conversion
    // gives an empty object.
    return data(index(containerIndex), ConfigRole).toJsonObject();
}

bool ContainersModel::isSupportedByCurrentPlatform(int containerIndex) const
{
    return data(index(containerIndex), IsSupportedRole).toBool();
}

bool ContainersModel::isServiceContainer(int containerIndex) const
{
    const QVariant service = data(index(containerIndex), ServiceTypeRole);
    // toInt() turns an invalid variant into 0, so without the validity check an index out of range
    // could pass for a service whose value is 0.
    return service.isValid() && service.toInt() == int(ServiceType::Other);
}

bool ContainersModel::hasInstalledServices() const
{
    return hasInstalledOfService(ServiceType::Other);
}

bool ContainersModel::hasInstalledProtocols() const
{
    return hasInstalledOfService(ServiceType::Vpn);
}

bool ContainersModel::hasInstalledOfService(ServiceType service) const
{
    // Goes through the installed containers and not the rows, so an empty map gives false; the
    // first match settles it.
    for (auto it = m_containers.cbegin(); it != m_containers.cend(); ++it) {
        if (ContainerProps::containerService(it.key()) == service)
            return true;
    }
    return false;
}

} // namespace corvel
