// The operations of InstallController that bring servers and containers
// into the stored list.
#include "client/servers/controllers/installcontroller.h"

#include <QLoggingCategory>
#include <QSysInfo>

#include <memory>
#include <utility>

#include "client/config/configurators/configuratorfactory.h"
#include "client/remotehost/ssh/sshsession.h"
#include "client/servers/controllers/clientstable.h"
#include "client/servers/controllers/containersetuprules.h"
#include "client/servers/controllers/runningcontainers.h"
#include "client/servers/installers/installerbase.h"
#include "client/servers/installers/installerfactory.h"
#include "client/servers/installers/tproxyinstaller.h"
#include "common/core/containerprops.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"

Q_LOGGING_CATEGORY(lcInstallServers, "ky.servers.install")

namespace corvel {

namespace {

using clientstable::isWireGuardFamily;
using ContainerSetupRules::isServiceContainer;

// A record of the user's own server as a new installation stores it.
SelfHostedServerConfig newRecord(const ServerCredentials &credentials, const QString &description,
                                 const ContainerConfigs &containers, DockerContainer defaultContainer)
{
    SelfHostedServerConfig record;
    record.description = description;
    // The display name is never left blank because of a missing description: the host name takes
    // its place, while the description itself stays empty.
    record.displayName = description.isEmpty() ? credentials.hostName : description;
    record.hostName = credentials.hostName;
    record.userName = credentials.userName;
    record.password = credentials.secretData;
    record.port = credentials.port;
    record.containers = containers;
    record.defaultContainer = defaultContainer;
    return record;
}

} // namespace

// The label names the system this program runs on, not the server, for example "Admin [Ubuntu
// 22.04 LTS]". announceAdminClient sends it along with the client's id.
QString InstallController::adminClientName()
{
    return QStringLiteral("Admin [%1]").arg(QSysInfo::prettyProductName());
}

// The common entry check of the operations that take a server id. It gives nothing when there is
// no repository, no self-hosted record for the id, or a record whose credentials are not valid. A
// result therefore also proves that m_serversRepository is set, and the callers use it afterwards
// without a check of their own.
std::optional<SelfHostedServerConfig> InstallController::usableRecord(const QString &serverId) const
{
    std::optional<SelfHostedServerConfig> record =
        m_serversRepository ? m_serversRepository->selfHostedServer(serverId) : std::nullopt;
    if (!record || !record->credentials().isValid())
        return std::nullopt;
    return record;
}

// Asks by signal for the client to be added to the server's list. The id is read from the protocol
// configuration, so createAdminClientConfig has to run first. Service containers, configurations
// without a client part and empty ids are passed over silently.
void InstallController::announceAdminClient(const QString &serverId, DockerContainer container,
                                            const ContainerConfig &config)
{
    if (isServiceContainer(container) || !config.protocolConfig.hasClientConfig())
        return;
    const QString clientId = config.protocolConfig.clientId();
    if (!clientId.isEmpty())
        emit clientAppendRequested(serverId, clientId, adminClientName(), container);
}

// Fills the map with what already runs on the server and installs the requested container only if
// it is not among them. The flag is only ever raised here, so callers have to clear it beforehand.
ErrorCode InstallController::findOrInstall(const ServerCredentials &credentials, DockerContainer container, int port,
                                           TransportProto transportProto, SshSession &session,
                                           ContainerConfigs &containers, bool &wasContainerInstalled)
{
    ErrorCode error = getAlreadyInstalledContainers(credentials, containers, session);
    // Two cases share this return: a failed listing gives its error, and a container that is
    // already there gives NoError with the flag still down. In the second case the requested port
    // and transport are not used; the settings read from the server stand.
    if (error != ErrorCode::NoError || containers.contains(container))
        return error;
    ContainerConfig config;
    // The session is not handed on: runContainerSetup, which does the work, opens its own. The
    // configuration enters the map only after the whole set-up has succeeded.
    if ((error = installNewContainer(credentials, container, port, transportProto, config)) != ErrorCode::NoError)
        return error;
    containers.insert(container, config);
    wasContainerInstalled = true;
    return ErrorCode::NoError;
}

// Sets up a server that has no record yet. Installation and client configurations come first and
// the record last, so an error in either of them returns before anything is added to the stored
// list.
ErrorCode InstallController::installServer(const ServerCredentials &credentials, DockerContainer container, int port,
                                           TransportProto transportProto, bool &wasContainerInstalled)
{
    wasContainerInstalled = false;
    if (isWireGuardFamily(container))
        return ErrorCode::NotSupportedOnThisPlatform;
    if (!credentials.isValid() || !m_serversRepository)
        return ErrorCode::InternalError;

    SshSession session;
    ContainerConfigs containers;
    ErrorCode error =
        findOrInstall(credentials, container, port, transportProto, session, containers, wasContainerInstalled);
    if (error != ErrorCode::NoError)
        return error;
    // Covers the containers that were found as well as a new one. The iterator is a mutable one
    // because the client configuration is written into the map's own value, which then goes into
    // the record.
    for (auto it = containers.begin(); it != containers.end(); ++it)
        if ((error = createAdminClientConfig(it.key(), credentials, it.value(), session)) != ErrorCode::NoError)
            return error;

    // The requested container becomes the default, even when others were found next to it.
    const SelfHostedServerConfig record =
        newRecord(credentials, m_serversRepository->nextAvailableServerName(), containers, container);
    const QString serverId = m_serversRepository->addServer(QString(), record.toJson(), ServerConfigType::SelfHosted);
    // The new entry is read back by its id. If it is not there as a self-hosted server, the method
    // stops before any client is announced for it.
    if (m_serversRepository->serverConfigType(serverId) != ServerConfigType::SelfHosted)
        return ErrorCode::InternalError;
    // The signal carries the server's id, which exists only once the record has been added.
    for (auto it = containers.cbegin(); it != containers.cend(); ++it)
        announceAdminClient(serverId, it.key(), it.value());
    return ErrorCode::NoError;
}

// Adds a container to a server that already has a record. Others found running there but absent
// from the record are taken in too; the default container is not changed here.
ErrorCode InstallController::installContainer(const QString &serverId, DockerContainer container, int port,
                                              TransportProto transportProto, bool &wasContainerInstalled)
{
    wasContainerInstalled = false;
    if (isWireGuardFamily(container))
        return ErrorCode::NotSupportedOnThisPlatform;
    std::optional<SelfHostedServerConfig> record = usableRecord(serverId);
    if (!record)
        return ErrorCode::InternalError;
    const ServerCredentials credentials = record->credentials();

    SshSession session;
    ContainerConfigs containers;
    ErrorCode error =
        findOrInstall(credentials, container, port, transportProto, session, containers, wasContainerInstalled);
    if (error != ErrorCode::NoError)
        return error;
    for (auto it = containers.begin(); it != containers.end(); ++it) {
        // A stored container keeps its configuration and its client. With A in the record, A and B
        // on the server and C requested, A is skipped while B and C are set up and saved. The test
        // relies on an absent container being reported as None.
        if (record->containerConfig(it.key()).container != DockerContainer::None)
            continue;
        if ((error = createAdminClientConfig(it.key(), credentials, it.value(), session)) != ErrorCode::NoError)
            return error;
        announceAdminClient(serverId, it.key(), it.value());
        // Saved one by one: what was set up before a later failure stays.
        record->setContainerConfig(it.key(), it.value());
        m_serversRepository->editServer(serverId, record->toJson(), ServerConfigType::SelfHosted);
    }
    return ErrorCode::NoError;
}

// Takes over running containers that the record lacks, without installing any. Unlike
// installContainer, it collects the additions and writes the record once, after the loop.
ErrorCode InstallController::scanServerForInstalledContainers(const QString &serverId)
{
    std::optional<SelfHostedServerConfig> record = usableRecord(serverId);
    if (!record)
        return ErrorCode::InternalError;
    const ServerCredentials credentials = record->credentials();

    SshSession session;
    ContainerConfigs containers;
    ErrorCode error = getAlreadyInstalledContainers(credentials, containers, session);
    if (error != ErrorCode::NoError)
        return error;
    bool added = false;
    for (auto it = containers.begin(); it != containers.end(); ++it) {
        const DockerContainer container = it.key();
        if (record->containerConfig(container).container != DockerContainer::None)
            continue;
        if ((error = createAdminClientConfig(container, credentials, it.value(), session)) != ErrorCode::NoError)
            return error;
        announceAdminClient(serverId, container, it.value());
        record->setContainerConfig(container, it.value());
        // An existing default is kept. Otherwise the first added container that is not a service
        // becomes the default, in the order of the map; if only services are added it stays None.
        if (record->defaultContainer == DockerContainer::None && !isServiceContainer(container))
            record->defaultContainer = container;
        added = true;
    }
    // A scan that finds nothing new does not write to the repository.
    if (added)
        m_serversRepository->editServer(serverId, record->toJson(), ServerConfigType::SelfHosted);
    return ErrorCode::NoError;
}

// Lists the running containers with one command and then rebuilds a configuration for each:
// defaults first, then the port and transport from the listing, then what the installer reads from
// the container itself. Entries are added to the caller's map, which is not cleared here.
ErrorCode InstallController::getAlreadyInstalledContainers(const ServerCredentials &credentials,
                                                           ContainerConfigs &installedContainers,
                                                           SshSession &session)
{
    QString output;
    const SshSession::OutputCallback collect = [&output](const QString &chunk, libssh::Client &) {
        // The line break keeps the end of one piece apart from the start of the next. The same
        // callback serves both output streams, so the parser sees a single text.
        output += chunk + QLatin1Char('\n');
        return ErrorCode::NoError;
    };
    ErrorCode error = session.runScript(credentials, QString::fromLatin1(runningcontainers::kListCommand), collect,
                                        collect);
    if (error != ErrorCode::NoError)
        return error;

    for (const runningcontainers::Found &found : runningcontainers::parse(output)) {
        // A kind for which the factory has no installer is left out of the result; it does not
        // make the listing fail.
        const std::unique_ptr<InstallerBase> installer(createInstaller(found.container, this));
        if (!installer)
            continue;
        // The base defaults only: accounts and secrets come from the server.
        ContainerConfig config =
            installer->InstallerBase::createDefaultConfig(found.container, found.port, found.transportProto);
        // The ports of this kind are taken from its line in the listing, before the installer adds
        // what it reads inside the container.
        if (TProxyProtocolConfig *tproxy = config.getTProxyProtocolConfig())
            TProxyInstaller::discoverPorts(found.line, *tproxy);
        error = installer->extractConfigFromContainer(found.container, credentials, &session, config);
        // A container may stop between the listing and this read. That one case is let through, so
        // that a single vanished container does not end the whole listing; other errors do end it.
        if (error != ErrorCode::NoError && error != ErrorCode::ServerContainerMissingError)
            return error;
        if (error == ErrorCode::ServerContainerMissingError)
            qCInfo(lcInstallServers) << "A running container went while its settings were read:"
                                     << ContainerProps::containerToString(found.container);
        installedContainers.insert(found.container, config);
    }
    return ErrorCode::NoError;
}

// Stores a server without connecting to it. The record has no containers and the default None, so
// a later scanServerForInstalledContainers can fill both.
void InstallController::addEmptyServer(const ServerCredentials &credentials)
{
    if (!m_serversRepository)
        return;
    const SelfHostedServerConfig record =
        newRecord(credentials, m_serversRepository->nextAvailableServerName(), {}, DockerContainer::None);
    m_serversRepository->addServer(QString(), record.toJson(), ServerConfigType::SelfHosted);
}

// Looks for a stored server with the same host name and port. The user name is not compared, so a
// second account on the same host counts as the same server. The index is -1 when nothing matches.
bool InstallController::isServerAlreadyExists(const ServerCredentials &credentials, int &serverIndex)
{
    serverIndex = -1;
    if (!m_serversRepository)
        return false;
    const QStringList ids = m_serversRepository->serverIds();
    for (int i = 0; i < ids.size(); ++i) {
        // Records that are not usable are skipped but still counted: if the first is unusable and
        // the second matches, the index is 1, its place in the full list of ids.
        const std::optional<SelfHostedServerConfig> record = usableRecord(ids.at(i));
        if (record && record->hostName == credentials.hostName && record->port == credentials.port) {
            serverIndex = i;
            return true;
        }
    }
    return false;
}

// Builds the starting configuration and runs the set-up as a first installation. The configuration
// is filled in along the way, so after an error it may hold values for a container that does not
// work; findOrInstall then drops it.
ErrorCode InstallController::installNewContainer(const ServerCredentials &credentials, DockerContainer container,
                                                 int port, TransportProto transportProto, ContainerConfig &config)
{
    if (isWireGuardFamily(container))
        return ErrorCode::NotSupportedOnThisPlatform;
    const std::unique_ptr<InstallerBase> installer(createInstaller(container, this));
    if (!installer)
        return ErrorCode::NotSupportedOnThisPlatform;
    // Called through the installer, so its own version of the defaults applies. The listing of
    // running containers names the base version instead, because there the values come from the
    // server.
    config = installer->createDefaultConfig(container, port, transportProto);

    // This kind cannot be set up without a host name and an ACME e-mail address. Options set on
    // the controller replace the defaults where they are not empty, and both fields must hold
    // something before any command is sent.
    if (container == DockerContainer::TProxy) {
        // The options serve this one installation, whatever comes of it.
        const QString hostName = std::exchange(m_tproxyHostName, QString());
        // The exchange reads and clears the member in one step, and it stands before the first
        // return of this block, so a failed attempt does not hand its options to the next
        // installation.
        const QString acmeEmail = std::exchange(m_tproxyAcmeEmail, QString());
        TProxyProtocolConfig *tproxy = config.getTProxyProtocolConfig();
        if (!tproxy)
            return ErrorCode::InternalError;
        if (!hostName.isEmpty())
            tproxy->hostname = hostName;
        if (!acmeEmail.isEmpty())
            tproxy->acmeEmail = acmeEmail;
        if (tproxy->hostname.isEmpty() || tproxy->acmeEmail.isEmpty())
            return ErrorCode::InternalError;
    }
    // The last argument marks a first installation: the ports are checked, and a messenger proxy
    // loses any old data volume.
    return runContainerSetup(credentials, container, config, false);
}

// Has the configurator create this device's client and puts the result into the container's
// configuration. Service containers have no client to create and count as a success.
ErrorCode InstallController::createAdminClientConfig(DockerContainer container, const ServerCredentials &credentials,
                                                     ContainerConfig &config, SshSession &session)
{
    if (isServiceContainer(container))
        return ErrorCode::NoError;
    const bool isXray = container == DockerContainer::Xray || container == DockerContainer::SSXray;
    // For these two kinds a client that is already in the configuration is kept, whereas the other
    // kinds get a new one on each call.
    if (isXray && config.protocolConfig.hasClientConfig())
        return ErrorCode::NoError;

    // The configurator works over the caller's session through a pointer, so the session has to
    // outlive it. It does, since the configurator goes at the end of this method.
    const std::unique_ptr<ConfiguratorBase> configurator =
        createConfigurator(ContainerProps::defaultProtocol(container), &session);
    if (!configurator)
        return ErrorCode::NotSupportedOnThisPlatform;
    const DnsPair dns = m_appSettingsRepository
        ? DnsPair{m_appSettingsRepository->primaryDns(), m_appSettingsRepository->secondaryDns()}
        : DnsPair{};
    ErrorCode error = ErrorCode::NoError;
    const ProtocolConfig client = configurator->createConfig(credentials, container, config, dns, error);
    if (error != ErrorCode::NoError)
        return error;
    // Replaced only after the error check, so a failed creation does not overwrite the protocol
    // settings with an unfinished result.
    config.protocolConfig = client;
    return ErrorCode::NoError;
}

} // namespace corvel
