/*
 * Gives UI code one way into the stored server list and hides that records come in several kinds.
 * Reads look up the kind of an id, use the repository's reader for it and return the common part
 * or a value taken from it. Edits load the full typed record, change it in memory and hand it back
 * as JSON under the same kind. The list stays in the repository; what lives here is a cache of
 * descriptions, emptied on a language change, and the clock that time-dependent descriptions are
 * judged by.
 */
#include "client/servers/controllers/serverscontroller.h"

#include "common/core/containerprops.h"
#include "common/settings/secureserversrepository.h"

#include <QCoreApplication>
#include <QEvent>

namespace corvel {

// The servers repository is used right away and must not be null. With stored servers a and c and
// a default of b, the lookup gives a negative index and a becomes the default. An empty list
// leaves the stored default alone.
ServersController::ServersController(SecureServersRepository *serversRepository,
                                     SecureAppSettingsRepository *appSettingsRepository, QObject *parent)
    : QObject(parent), m_serversRepository(serversRepository), m_appSettingsRepository(appSettingsRepository)
{
    // LanguageChange is delivered to the application object, so the filter goes there. Qt does not
    // support event filters across threads, hence the thread test; when it fails, a language
    // change does not empty the cache.
    if (QCoreApplication *application = QCoreApplication::instance(); application && application->thread() == thread())
        application->installEventFilter(this);
    if (m_serversRepository->serversCount() == 0)
        return;
    const QString defaultId = m_serversRepository->defaultServerId();
    if (!defaultId.isEmpty() && m_serversRepository->indexOfServerId(defaultId) >= 0)
        return;
    const QString firstId = m_serversRepository->serverIdAt(0);
    if (!firstId.isEmpty())
        m_serversRepository->setDefaultServer(firstId);
}

int ServersController::getServersCount() const
{
    return m_serversRepository->serversCount();
}

bool ServersController::isStoredListLoading() const
{
    return m_serversRepository->isLoadingStoredList();
}

bool ServersController::isStoredListUnreadable() const
{
    return m_serversRepository->isStoredListUnreadable();
}

QString ServersController::getServerId(int index) const
{
    return m_serversRepository->serverIdAt(index);
}

QString ServersController::getDefaultServerId() const
{
    return m_serversRepository->defaultServerId();
}

void ServersController::setDefaultServer(const QString &serverId)
{
    m_serversRepository->setDefaultServer(serverId);
}

void ServersController::removeServer(const QString &serverId)
{
    m_serversRepository->removeServer(serverId);
}

namespace {

// Picks reader and builder by kind and runs for one listed server at a time. When the kind has no
// branch or its reader returns nothing, Built goes back as constructed, without a description.
ServerDescriptionCache::Built describeRecord(const SecureServersRepository &servers,
                                             const SecureServersRepository::ListedServer &server,
                                             bool useCorvelDns, const QDateTime &nowUtc)
{
    const QString &id = server.id;
    ServerDescriptionCache::Built built;
    if (isLegacyApiConfigType(server.kind)) {
        if (const auto record = servers.legacyApiV1Server(id))
            built.description = buildServerDescription(*record, useCorvelDns);
    } else if (isApiV2ConfigType(server.kind)) {
        if (const auto record = servers.apiV2Server(id)) {
            built.description = buildServerDescription(*record, useCorvelDns, nowUtc);
            // Only this kind's description depends on nowUtc, so only here is a time recorded at
            // which the description stops being current.
            built.changesAt = nextSubscriptionFlagsChange(*record, nowUtc);
        }
    } else if (server.kind == ServerConfigType::SelfHosted) {
        if (const auto record = servers.selfHostedServer(id))
            built.description = buildServerDescription(*record, useCorvelDns);
    } else if (server.kind == ServerConfigType::Native) {
        if (const auto record = servers.nativeServer(id))
            built.description = buildServerDescription(*record, useCorvelDns);
    } else if (server.kind == ServerConfigType::ThirdParty) {
        if (const auto record = servers.thirdPartyServer(id))
            built.description = buildServerDescription(*record, useCorvelDns);
    }
    return built;
}

} // namespace

// The clock is read once per call, so the rows of one list are judged at the same moment. An empty
// function given to setClock would make this call throw.
QList<ServerDescription> ServersController::getServerDescriptions(bool useCorvelDns) const
{
    return m_descriptions.describe(
        m_serversRepository->listedServers(), useCorvelDns, m_clock(),
        [this](const SecureServersRepository::ListedServer &server, bool useFamilyResolver, const QDateTime &nowUtc) {
            return describeRecord(*m_serversRepository, server, useFamilyResolver, nowUtc);
        });
}

// The descriptions hold translated texts.
bool ServersController::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application sees the events of all objects in its thread, so the work here
    // has to stay small. The event is only observed: the base class result lets it travel on to
    // its receiver.
    if (event->type() == QEvent::LanguageChange)
        m_descriptions.forget();
    return QObject::eventFilter(watched, event);
}

// Converting the typed record to ServerConfig cuts off the fields of its own kind. The result is
// therefore fit for reading only; writing it back would lose those fields, which is why editRecord
// loads the typed record itself.
std::optional<ServerConfig> readCommonRecord(const SecureServersRepository &servers, const QString &serverId)
{
    const ServerConfigType kind = servers.serverConfigType(serverId);
    if (isLegacyApiConfigType(kind))
        return servers.legacyApiV1Server(serverId);
    if (isApiV2ConfigType(kind))
        return servers.apiV2Server(serverId);
    switch (kind) {
    case ServerConfigType::SelfHosted: return servers.selfHostedServer(serverId);
    case ServerConfigType::Native: return servers.nativeServer(serverId);
    case ServerConfigType::ThirdParty: return servers.thirdPartyServer(serverId);
    default: return std::nullopt;
    }
}

// Falls back step by step: the display name, then the position counted from 1, then the id itself.
// A nameless server at index 2 is called "3", and an id that is not in the list comes back
// unchanged.
QString ServersController::getServerName(const QString &serverId) const
{
    if (serverId.isEmpty())
        return {};
    if (const auto record = commonRecord(serverId); record && !record->displayName.isEmpty())
        return record->displayName;
    const int index = m_serversRepository->indexOfServerId(serverId);
    if (index < 0)
        return serverId;
    return QString::number(index + 1);
}

// The edit runs on the complete typed record, so fields it does not touch are written back as they
// were read. It is called without a test and must not be empty, while gatewayEdit may be and runs
// after it, for API v2 records only.
bool ServersController::editRecord(const QString &serverId, const std::function<void(ServerConfig &)> &edit,
                                   const std::function<void(ApiV2ServerConfig &)> &gatewayEdit)
{
    const ServerConfigType kind = m_serversRepository->serverConfigType(serverId);
    // Each kind goes back under its own kind, so the repository refuses a
    // record that would change what the server is.
    auto writeBack = [&](auto record) {
        // The parameter is auto so that toJson runs on the concrete type; a ServerConfig parameter
        // would drop the fields of the kind.
        return m_serversRepository->editServer(serverId, record.toJson(), kind);
    };
    if (isApiV2ConfigType(kind)) {
        auto record = m_serversRepository->apiV2Server(serverId);
        if (!record)
            return false;
        edit(*record);
        if (gatewayEdit)
            gatewayEdit(*record);
        return writeBack(*record);
    }
    switch (kind) {
    case ServerConfigType::SelfHosted: {
        auto record = m_serversRepository->selfHostedServer(serverId);
        if (!record)
            return false;
        edit(*record);
        return writeBack(*record);
    }
    case ServerConfigType::Native: {
        auto record = m_serversRepository->nativeServer(serverId);
        if (!record)
            return false;
        edit(*record);
        return writeBack(*record);
    }
    case ServerConfigType::ThirdParty: {
        auto record = m_serversRepository->thirdPartyServer(serverId);
        if (!record)
            return false;
        edit(*record);
        return writeBack(*record);
    }
    default:
        // The legacy backend forms are read only; other kinds have no writer.
        return false;
    }
}

bool ServersController::editServerName(const QString &serverId, const QString &name)
{
    const ServerConfigType kind = m_serversRepository->serverConfigType(serverId);
    // Worked out beforehand because the first edit receives a plain ServerConfig and cannot tell
    // the kind from it. Naming a self-hosted server "Home" sets description and displayName; for a
    // gateway record it sets displayName, name and the override flag, and the description stays.
    const bool gateway = isApiV2ConfigType(kind);
    return editRecord(
        serverId,
        [&](ServerConfig &record) {
            // A gateway record's name lives in "name"; the others keep it as
            // their description.
            if (!gateway)
                record.description = name;
            record.displayName = name;
        },
        [&](ApiV2ServerConfig &record) {
            record.name = name;
            record.nameOverriddenByUser = true;
        });
}

DockerContainer ServersController::getDefaultContainer(const QString &serverId) const
{
    const auto record = commonRecord(serverId);
    return record ? record->defaultContainer : DockerContainer::None;
}

void ServersController::setDefaultContainer(const QString &serverId, DockerContainer container)
{
    editRecord(
        serverId, [container](ServerConfig &record) { record.defaultContainer = container; }, {});
}

ContainerConfigs ServersController::getServerContainersMap(const QString &serverId) const
{
    const auto record = commonRecord(serverId);
    return record ? record->containers : ContainerConfigs();
}

ContainerConfig ServersController::getContainerConfig(const QString &serverId, DockerContainer container) const
{
    const auto record = commonRecord(serverId);
    return record ? record->containerConfig(container) : ContainerConfig();
}

// Other kinds are turned away before any record is read. Credentials that fail their own validity
// test are replaced by empty ones, so a caller does not receive a partly filled set.
ServerCredentials ServersController::getServerCredentials(const QString &serverId) const
{
    if (m_serversRepository->serverConfigType(serverId) != ServerConfigType::SelfHosted)
        return {};
    const auto record = m_serversRepository->selfHostedServer(serverId);
    if (!record)
        return {};
    const ServerCredentials credentials = record->credentials();
    return credentials.isValid() ? credentials : ServerCredentials();
}

std::optional<SelfHostedServerConfig> ServersController::getSelfHostedServerConfig(const QString &serverId) const
{
    return m_serversRepository->selfHostedServer(serverId);
}

std::optional<ApiV2ServerConfig> ServersController::getApiV2ServerConfig(const QString &serverId) const
{
    return m_serversRepository->apiV2Server(serverId);
}

bool ServersController::hasInstalledVpnContainers(const QString &serverId) const
{
    const ContainerConfigs containers = getServerContainersMap(serverId);
    for (auto it = containers.cbegin(); it != containers.cend(); ++it) {
        // SSXray is named explicitly, so it counts whatever service type containerService gives
        // for it. An unknown server has an empty map and ends in false.
        if (ContainerProps::containerService(it.key()) == ServiceType::Vpn || it.key() == DockerContainer::SSXray)
            return true;
    }
    return false;
}

bool ServersController::isServerFromApiAlreadyExists(const QString &userCountryCode, const QString &serviceType,
                                                     const QString &serviceProtocol) const
{
    const QStringList ids = m_serversRepository->serverIds();
    for (const QString &id : ids) {
        if (!isApiV2ConfigType(m_serversRepository->serverConfigType(id)))
            continue;
        const auto record = m_serversRepository->apiV2Server(id);
        if (!record)
            continue;
        // All three values must match within one record, compared case-sensitively. A server with
        // the same country and service type but another protocol does not count as existing.
        if (record->apiConfig.userCountryCode == userCountryCode && record->apiConfig.serviceType == serviceType
            && record->apiConfig.serviceProtocol == serviceProtocol)
            return true;
    }
    return false;
}

} // namespace corvel
