/*
 * Keeps a cached list of server descriptions for the window and answers its questions from that
 * list, while changes go to the servers and settings controllers. After such a change updateModel
 * fetches the list again and refreshes the servers model and both containers models; a new default
 * server takes the shorter path through onDefaultServerChanged. The processed server, whose pages
 * are open, is tracked by id and the default server is asked from the servers controller, so
 * neither depends on row numbers. Installed containers are not cached here but fetched when
 * needed.
 */
#include "client/ui/controllers/serversuicontroller.h"

#include <algorithm>

#include "client/models/containersmodel.h"
#include "client/models/serversmodel.h"
#include "client/servers/controllers/serverscontroller.h"
#include "client/ui/controllers/containerchecks.h"
#include "client/ui/controllers/settingscontroller.h"
#include "common/core/containerprops.h"
#include "resources/countryflag.h"

namespace corvel {

namespace {

bool hasGatewayServer(const QList<ServerDescription> &descriptions)
{
    return std::any_of(descriptions.cbegin(), descriptions.cend(),
                       [](const ServerDescription &row) { return row.isServerFromGatewayApi; });
}

// Both are needed: a server that offers a choice but lists no countries has nothing to fill the
// country model with.
bool asksForCountry(const ServerDescription &description)
{
    return description.isCountrySelectionAvailable && !description.availableCountries.isEmpty();
}

// The localised code when there is one, else the server's code without its
// region part; upper case either way.
QString normalizeCountryCode(const ServerDescription &description)
{
    if (!description.serverCountryCodeL10n.isEmpty())
        return description.serverCountryCodeL10n.toUpper();
    // A code such as "de-fra" gives "DE"; one without a hyphen is kept whole.
    return description.serverCountryCode.section(QLatin1Char('-'), 0, 0).toUpper();
}

// Has to be asked before an int from the window is cast to DockerContainer. With a count of 20,
// the values 0 to 19 pass and -1 and 20 do not.
bool isContainerValue(int value)
{
    return value >= 0 && value < ContainerProps::containerCount();
}

} // namespace

// Only stores the pointers; the lists are filled by the first updateModel. The two containers
// models have the same type, so swapping them would compile: the first shows the processed server,
// the second the default one.
ServersUiController::ServersUiController(ServersController *serversController, SettingsController *settingsController,
                                         ServersModel *serversModel, ContainersModel *containersModel,
                                         ContainersModel *defaultServerContainersModel, QObject *parent)
    : QObject(parent),
      m_serversController(serversController),
      m_settingsController(settingsController),
      m_serversModel(serversModel),
      m_containersModel(containersModel),
      m_defaultServerContainersModel(defaultServerContainersModel)
{
}

// Brings the cache, the models and the window's signals in line with the stored servers. The cache
// is replaced before anything else is refreshed, because the steps after it look servers up there.
// References from serverDescription must not be kept across this call, since the list they point
// into goes away.
void ServersUiController::updateModel()
{
    QList<ServerDescription> descriptions =
        m_serversController->getServerDescriptions(m_settingsController->isCorvelDnsEnabled());
    const QString defaultServerId = m_serversController->getDefaultServerId();
    // Taken before the cache is replaced, as it is compared with the new list further down to tell
    // whether the answer flipped.
    const bool hadGatewayServers = hasGatewayServer(m_descriptions);
    m_descriptions = std::move(descriptions);
    const bool hasGatewayServers = hasGatewayServer(m_descriptions);

    // The processed server left the list: its pages have nothing to show.
    if (!m_processedServerId.isEmpty() && !isCached(m_processedServerId))
        setProcessedServerId(QString());

    m_serversModel->updateModel(m_descriptions, defaultServerId);
    // The id may be unchanged while the server's containers are not, and setProcessedServerId does
    // nothing for an unchanged id, so the pages are refreshed directly.
    if (!m_processedServerId.isEmpty())
        showProcessedServer();
    updateDefaultServerContainersModel();

    if (hasGatewayServers != hadGatewayServers)
        emit hasServersFromGatewayApiChanged();
    // Sent at each refresh, even when the id is the same, unlike the two signals around it, which
    // need a change.
    emit defaultServerIdChanged(defaultServerId);
    const QString listState = serverListState();
    if (listState != m_serverListState) {
        m_serverListState = listState;
        emit serverListStateChanged();
    }
}

// Loading is tested first, so it wins if both conditions hold. The text is worked out anew at each
// call; m_serverListState only remembers what was last announced.
QString ServersUiController::serverListState() const
{
    if (m_serversController->isStoredListLoading())
        return QStringLiteral("loading");
    if (m_serversController->isStoredListUnreadable())
        return QStringLiteral("unreadable");
    return QStringLiteral("ready");
}

// A gateway server is shown through its countries and any other through its containers, so for a
// gateway server the containers model is left as it was.
void ServersUiController::showProcessedServer()
{
    const ServerDescription &description = serverDescription(m_processedServerId);
    if (description.isServerFromGatewayApi) {
        if (asksForCountry(description))
            emit updateApiCountryModel();
        return;
    }
    updateContainersModel();
}

void ServersUiController::updateContainersModel()
{
    if (!m_processedServerId.isEmpty())
        m_containersModel->updateModel(m_serversController->getServerContainersMap(m_processedServerId));
}

void ServersUiController::updateDefaultServerContainersModel()
{
    const QString defaultServerId = m_serversController->getDefaultServerId();
    if (!defaultServerId.isEmpty())
        m_defaultServerContainersModel->updateModel(m_serversController->getServerContainersMap(defaultServerId));
}

void ServersUiController::removeServer(const QString &serverId)
{
    if (serverId.isEmpty())
        return;
    m_serversController->removeServer(serverId);
    // The refresh also clears the processed server when it was the one removed.
    updateModel();
}

void ServersUiController::removeServerAtIndex(int index)
{
    removeServer(getServerId(index));
}

// A successful rename refreshes the list. A false answer is shown as a legacy config, first
// through errorOccurred and then finished, and the list is not fetched again.
void ServersUiController::editServerName(const QString &serverId, const QString &name)
{
    if (serverId.isEmpty())
        return;
    if (m_serversController->editServerName(serverId, name)) {
        updateModel();
        return;
    }
    emit errorOccurred(tr("Legacy API v1 configs are no longer supported. Remove this server to continue."));
    emit finished(tr("Use the remove action to delete this legacy config."));
}

void ServersUiController::setDefaultServer(const QString &serverId)
{
    // The repository's change comes back through onDefaultServerChanged.
    if (!serverId.isEmpty())
        m_serversController->setDefaultServer(serverId);
}

void ServersUiController::setDefaultServerAtIndex(int index)
{
    setDefaultServer(getServerId(index));
}

void ServersUiController::setDefaultContainer(const QString &serverId, int containerIndex)
{
    // A value outside the container kinds would be stored as no container.
    if (serverId.isEmpty() || !isContainerValue(containerIndex))
        return;
    m_serversController->setDefaultContainer(serverId, DockerContainer(containerIndex));
    // The cached descriptions carry the default container, so they have to be fetched again.
    updateModel();
}

void ServersUiController::setDefaultContainerAtIndex(int index, int containerIndex)
{
    setDefaultContainer(getServerId(index), containerIndex);
}

void ServersUiController::toggleCorvelDns(bool enabled)
{
    m_settingsController->toggleCorvelDns(enabled);
    // The descriptions are made with the DNS setting as an input, so the cached ones no longer
    // match it.
    updateModel();
}

// Does not fetch the descriptions again: the default server is looked up by id at each question,
// so only the model's mark and the default server's containers have to follow.
void ServersUiController::onDefaultServerChanged(const QString &defaultServerId)
{
    m_serversModel->setDefaultServerId(defaultServerId);
    updateDefaultServerContainersModel();
    emit defaultServerIdChanged(defaultServerId);
}

// An id that is not in the cache is treated as no server. Passing an unknown id while a server is
// processed therefore clears it and emits the signal with an empty id.
void ServersUiController::setProcessedServerId(const QString &serverId)
{
    const bool cached = !serverId.isEmpty() && isCached(serverId);
    const QString newId = cached ? serverId : QString();
    if (newId == m_processedServerId)
        return;
    // Set before showProcessedServer, which reads this member, while the signal comes last so that
    // its listeners find the pages' data already requested.
    m_processedServerId = newId;
    if (cached)
        showProcessedServer();
    emit processedServerIdChanged(m_processedServerId);
}

// The index is stored without a range check; isContainerOutdatedCwg does its own before using it.
void ServersUiController::setProcessedContainerIndex(int index)
{
    if (index == m_processedContainerIndex)
        return;
    m_processedContainerIndex = index;
    m_containersModel->setProcessedContainerIndex(index);
    emit processedContainerIndexChanged(index);
}

// Gives a shared default-made description for an empty or unknown id, so the getters below need no
// check of their own. Otherwise the reference points into the cache and holds until the next
// updateModel.
const ServerDescription &ServersUiController::serverDescription(const QString &serverId) const
{
    static const ServerDescription none;
    const int row = getServerIndexById(serverId);
    return row < 0 ? none : m_descriptions.at(row);
}

QString ServersUiController::getDefaultServerId() const
{
    return m_serversController->getDefaultServerId();
}

QString ServersUiController::getDefaultServerName() const
{
    return serverDescription(getDefaultServerId()).name;
}

QString ServersUiController::getDefaultServerDefaultContainerName() const
{
    const QString defaultServerId = getDefaultServerId();
    // Without this test an unknown server would get the name belonging to the container value of a
    // default-made description.
    if (!isCached(defaultServerId))
        return {};
    return ContainerProps::containerHumanNames().value(serverDescription(defaultServerId).defaultContainer);
}

QString ServersUiController::getDefaultServerDescriptionCollapsed() const
{
    return serverDescription(getDefaultServerId()).collapsedDescription;
}

QString ServersUiController::getDefaultServerDescriptionExpanded() const
{
    return serverDescription(getDefaultServerId()).expandedDescription;
}

QString ServersUiController::getDefaultServerImagePathCollapsed() const
{
    return serverImagePath(getDefaultServerId());
}

QString ServersUiController::serverImagePath(const QString &serverId) const
{
    const ServerDescription &description = serverDescription(serverId);
    // Flags are only for gateway servers; any other gets an empty path.
    if (!description.isServerFromGatewayApi)
        return {};
    return countryFlagImageUrl(normalizeCountryCode(description));
}

// Asks the servers controller for the container and its configuration instead of the cached
// description, because the answer depends on the configuration too.
bool ServersUiController::isDefaultServerDefaultContainerHasSplitTunneling() const
{
    const QString defaultServerId = getDefaultServerId();
    const DockerContainer container = m_serversController->getDefaultContainer(defaultServerId);
    return hasSplitTunneling(container, m_serversController->getContainerConfig(defaultServerId, container));
}

bool ServersUiController::isDefaultServerFromApi() const
{
    return serverDescription(getDefaultServerId()).isServerFromGatewayApi;
}

bool ServersUiController::hasServerWithWriteAccess() const
{
    return std::any_of(m_descriptions.cbegin(), m_descriptions.cend(),
                       [](const ServerDescription &row) { return row.hasWriteAccess; });
}

bool ServersUiController::serverHasOutdatedCwgContainer(const QString &serverId) const
{
    // Only a server the user can reconfigure is worth telling about.
    if (!serverDescription(serverId).hasWriteAccess)
        return false;
    const ContainerConfigs containers = m_serversController->getServerContainersMap(serverId);
    // Each kind is looked up by itself, as a server may hold either or both; one outdated
    // container is enough.
    for (const DockerContainer container : {DockerContainer::Cwg, DockerContainer::Cwg2}) {
        const auto found = containers.constFind(container);
        if (found != containers.cend() && isOutdatedCwg(*found))
            return true;
    }
    return false;
}

bool ServersUiController::defaultServerHasOutdatedCwgContainer() const
{
    return serverHasOutdatedCwgContainer(getDefaultServerId());
}

bool ServersUiController::isContainerOutdatedCwg(int containerIndex) const
{
    // The range test stands before the cast, and all three tests come before the containers are
    // fetched. The write access is that of the processed server, not of the default one.
    if (!serverDescription(m_processedServerId).hasWriteAccess || !isContainerValue(containerIndex)
        || !ContainerProps::isCwgContainer(DockerContainer(containerIndex)))
        return false;
    const ContainerConfigs containers = m_serversController->getServerContainersMap(m_processedServerId);
    const auto found = containers.constFind(DockerContainer(containerIndex));
    return found != containers.cend() && isOutdatedCwg(*found);
}

bool ServersUiController::isProcessedContainerOutdatedCwg() const
{
    return isContainerOutdatedCwg(m_processedContainerIndex);
}

QString ServersUiController::serverName(const QString &serverId) const
{
    return serverDescription(serverId).name;
}

QString ServersUiController::serverHostName(const QString &serverId) const
{
    return serverDescription(serverId).hostName;
}

int ServersUiController::serverDefaultContainer(const QString &serverId) const
{
    // An unknown server gives -1, which cannot be mistaken for a container, whereas the
    // default-made description would give a container value.
    return isCached(serverId) ? int(serverDescription(serverId).defaultContainer) : -1;
}

bool ServersUiController::isServerFromApi(const QString &serverId) const
{
    return serverDescription(serverId).isServerFromGatewayApi;
}

bool ServersUiController::isServerCountrySelectionAvailable(const QString &serverId) const
{
    return serverDescription(serverId).isCountrySelectionAvailable;
}

bool ServersUiController::isServerHasWriteAccess(const QString &serverId) const
{
    return serverDescription(serverId).hasWriteAccess;
}

bool ServersUiController::serverHasInstalledContainers(const QString &serverId) const
{
    return serverDescription(serverId).hasInstalledContainers;
}

QString ServersUiController::serverAdEndpoint(const QString &serverId) const
{
    return serverDescription(serverId).adEndpoint;
}

bool ServersUiController::isServerRenewalAvailable(const QString &serverId) const
{
    return serverDescription(serverId).isRenewalAvailable;
}

bool ServersUiController::isServerSubscriptionExpired(const QString &serverId) const
{
    return serverDescription(serverId).isSubscriptionExpired;
}

bool ServersUiController::isServerSubscriptionExpiringSoon(const QString &serverId) const
{
    return serverDescription(serverId).isSubscriptionExpiringSoon;
}

bool ServersUiController::processedServerIsPremium() const
{
    return serverDescription(m_processedServerId).isPremium;
}

// Also true when both ids are empty, that is with no default server and none processed.
bool ServersUiController::isDefaultServerCurrentlyProcessed() const
{
    return getDefaultServerId() == m_processedServerId;
}

bool ServersUiController::isProcessedServerHasWriteAccess() const
{
    return serverDescription(m_processedServerId).hasWriteAccess;
}

bool ServersUiController::hasServersFromGatewayApi() const
{
    return hasGatewayServer(m_descriptions);
}

bool ServersUiController::isAdVisible() const
{
    return serverDescription(getDefaultServerId()).isAdVisible;
}

QString ServersUiController::adHeader() const
{
    return serverDescription(getDefaultServerId()).adHeader;
}

QString ServersUiController::adDescription() const
{
    return serverDescription(getDefaultServerId()).adDescription;
}

// Gives an empty id for a row outside the list, which the calls taking an index rely on: with
// three servers, removeServerAtIndex(3) passes an empty id to removeServer, which returns at once.
QString ServersUiController::getServerId(int index) const
{
    if (index < 0 || index >= m_descriptions.size())
        return {};
    return m_descriptions.at(index).serverId;
}

// Searches the cache in row order and gives the first match, or -1. The row holds only until the
// next updateModel, so an id is the thing to keep.
int ServersUiController::getServerIndexById(const QString &serverId) const
{
    if (serverId.isEmpty())
        return -1;
    for (int row = 0; row < m_descriptions.size(); ++row) {
        if (m_descriptions.at(row).serverId == serverId)
            return row;
    }
    return -1;
}

QStringList ServersUiController::getAllInstalledServicesName(int serverIndex) const
{
    const ContainerConfigs containers = m_serversController->getServerContainersMap(getServerId(serverIndex));
    QStringList names;
    for (auto it = containers.cbegin(); it != containers.cend(); ++it) {
        // Containers of other service types, such as those that carry the connection, are left
        // out.
        if (ContainerProps::containerService(it.key()) == ServiceType::Other)
            names.append(serviceContainerName(it.key()));
    }
    // The containers come in the order of their keys, not their names. The comparison is by
    // character code, so capitals sort before small letters.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace corvel
