// The operations of InstallController that keep a stored container and the
// container on the server in step after a change of settings, and the
// validation before connecting.
#include "client/servers/controllers/installcontroller.h"

#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

#include "client/remotehost/ssh/sshsession.h"
#include "client/servers/controllers/clientstable.h"
#include "client/servers/controllers/containersetuprules.h"
#include "common/core/containerprops.h"
#include "common/settings/secureserversrepository.h"

Q_LOGGING_CATEGORY(lcInstallUpdates, "ky.servers.update")

namespace corvel {

namespace {

using clientstable::isWireGuardFamily;
using ContainerSetupRules::isMessengerProxy;

using ContainerSetupRules::isServiceContainer;

// Both kinds keep their settings in XrayProtocolConfig. needsReinstall turns a difference in their
// server settings into a rebuild, so updateServerConfig has nothing to run on the server for them
// when no rebuild is due.
bool isXray(DockerContainer container)
{
    return container == DockerContainer::Xray || container == DockerContainer::SSXray;
}

// An empty stored port stands for the default, so with the fallback "443" a change from "" to
// "443" compares as equal and causes no rebuild.
QString orDefault(const QString &port, const char *fallback)
{
    return port.isEmpty() ? QString::fromLatin1(fallback) : port;
}

// Runs `compare` on both protocol parts of the kind, or answers `absent`
// when either configuration lacks it.
template<typename Part, typename Compare>
bool compareParts(const ContainerConfig &oldConfig, const ContainerConfig &newConfig, bool absent, Compare compare)
{
    const Part *before = oldConfig.protocolConfig.get<Part>();
    const Part *after = newConfig.protocolConfig.get<Part>();
    // The callers choose opposite answers for a missing part: serverSideChanged passes true, so
    // the server path is taken when in doubt, while needsReinstall passes false, so a missing part
    // alone never forces a rebuild.
    return before && after ? compare(*before, *after) : absent;
}

// Whether the server must hear of the change at all: a messenger proxy
// whose server settings stayed equal changed only what its clients read.
bool serverSideChanged(DockerContainer container, const ContainerConfig &oldConfig, const ContainerConfig &newConfig)
{
    const auto differ = [](const auto &before, const auto &after) { return !before.hasEqualServerSettings(after); };
    switch (container) {
    case DockerContainer::MtProxy:
        return compareParts<MtProxyProtocolConfig>(oldConfig, newConfig, true, differ);
    case DockerContainer::Telemt:
        return compareParts<TelemtProtocolConfig>(oldConfig, newConfig, true, differ);
    case DockerContainer::TProxy:
        return compareParts<TProxyProtocolConfig>(oldConfig, newConfig, true, differ);
    default:
        // Containers without such a comparison take the server path on every update, even when
        // nothing differs.
        return true;
    }
}

// The kinds of record whose containers the user's settings pages change.
bool holdsOwnContainers(ServerConfigType kind)
{
    return kind == ServerConfigType::SelfHosted || kind == ServerConfigType::Native
        || kind == ServerConfigType::ThirdParty;
}

// Kind needs fromJson, setContainerConfig and toJson. The constant true tells updateServer that
// the JSON was changed, so a caller's callback can return this result directly.
template<typename Kind>
bool setContainerIn(QJsonObject &json, DockerContainer container, const ContainerConfig &config)
{
    Kind record = Kind::fromJson(json);
    record.setContainerConfig(container, config);
    json = record.toJson();
    return true;
}

struct DefaultContainer
{
    // None means that the record exists but has no usable default. That differs from an empty
    // optional, which means no record: validateOnPool answers the first with
    // NoInstalledContainersError and the second with InternalError.
    DockerContainer container = DockerContainer::None;
    ContainerConfig config;
};

template<typename Kind>
std::optional<DefaultContainer> defaultOf(const std::optional<Kind> &record)
{
    if (!record)
        return std::nullopt;
    // A default the record does not hold counts as none.
    if (!record->hasContainer(record->defaultContainer))
        return DefaultContainer{};
    return DefaultContainer{record->defaultContainer, record->containerConfig(record->defaultContainer)};
}

} // namespace

// Decides between rebuilding the container and configuring it in place. For the messenger proxies
// only ports count here: MtProxy going from "" to "8443" is rebuilt, while a change of its other
// server settings is applied by configuring and restarting.
bool InstallController::needsReinstall(DockerContainer container, const ContainerConfig &oldConfig,
                                       const ContainerConfig &newConfig)
{
    const auto portsDiffer = [](const auto &before, const auto &after) {
        return orDefault(before.port, "443") != orDefault(after.port, "443");
    };
    switch (container) {
    case DockerContainer::OpenVpn:
        return compareParts<OpenVpnProtocolConfig>(oldConfig, newConfig, false, [](const auto &a, const auto &b) {
            return !a.hasEqualServerSettings(b);
        });
    case DockerContainer::Xray:
    case DockerContainer::SSXray:
        return compareParts<XrayProtocolConfig>(oldConfig, newConfig, false, [](const auto &a, const auto &b) {
            // Only the server half is compared, so an edit of client settings alone does not
            // rebuild the container.
            return !a.serverConfig.hasEqualServerSettings(b.serverConfig);
        });
    case DockerContainer::MtProxy:
        return compareParts<MtProxyProtocolConfig>(oldConfig, newConfig, false, portsDiffer);
    case DockerContainer::Telemt:
        return compareParts<TelemtProtocolConfig>(oldConfig, newConfig, false, portsDiffer);
    case DockerContainer::TProxy:
        return compareParts<TProxyProtocolConfig>(oldConfig, newConfig, false, [&](const auto &a, const auto &b) {
            // Either port is enough: with both main ports at 443, an httpPort going from "" to
            // "80" compares equal, but from "" to "8080" asks for a rebuild.
            return portsDiffer(a, b) || orDefault(a.httpPort, "80") != orDefault(b.httpPort, "80");
        });
    case DockerContainer::Socks5Proxy:
        // Rebuilt on every update, without looking at the settings.
        return true;
    default:
        return false;
    }
}

// Takes one of three paths: store only, configure in place, or rebuild. Each ends by storing
// newConfig, and a server step that fails returns before that, so the record does not claim
// settings the server has not accepted. newConfig is also an output: after a rebuild of a
// container that is not a service, its client part is empty.
ErrorCode InstallController::updateServerConfig(const QString &serverId, DockerContainer container,
                                                const ContainerConfig &oldConfig, ContainerConfig &newConfig)
{
    if (isWireGuardFamily(container))
        return ErrorCode::NotSupportedOnThisPlatform;
    if (!isKnownContainer(container))
        return ErrorCode::InternalError;

    if (!serverSideChanged(container, oldConfig, newConfig)) {
        const std::optional<SelfHostedServerConfig> record =
            m_serversRepository ? m_serversRepository->selfHostedServer(serverId) : std::nullopt;
        if (!record)
            return ErrorCode::InternalError;
        // Credentials are needed only for the upload. Without valid ones the change is still
        // stored, because nothing the proxy itself runs with has changed.
        if (record->credentials().isValid()) {
            SshSession session;
            uploadClientSettingsSnapshot(session, record->credentials(), container, newConfig);
        }
        return storeContainerConfig(serverId, container, newConfig) ? ErrorCode::NoError : ErrorCode::InternalError;
    }

    const std::optional<SelfHostedServerConfig> record = usableRecord(serverId);
    if (!record)
        return ErrorCode::InternalError;
    const ServerCredentials credentials = record->credentials();
    SshSession session;
    // Decided once, before newConfig is handed to the steps below.
    const bool reinstall = needsReinstall(container, oldConfig, newConfig);
    qCInfo(lcInstallUpdates) << "InstallController::updateServerConfig for container" << container
                             << "reinstall required is" << reinstall;

    ErrorCode error = ErrorCode::NoError;
    if (!reinstall) {
        if (!isXray(container)) {
            // The order matters: the configuration is written first, then the start script runs,
            // and a messenger proxy is restarted after both. Its snapshot goes up only once the
            // restart has succeeded.
            if ((error = configureContainerWorker(credentials, container, newConfig, session)) != ErrorCode::NoError)
                return error;
            if ((error = launchContainerStartScript(credentials, container, newConfig, session)) != ErrorCode::NoError)
                return error;
            if (isMessengerProxy(container)) {
                error = session.runScript(credentials,
                                          QStringLiteral("sudo docker restart ") + ContainerProps::containerToString(container));
                if (error != ErrorCode::NoError)
                    return error;
                uploadClientSettingsSnapshot(session, credentials, container, newConfig);
            }
        }
    } else {
        if ((error = runContainerSetup(credentials, container, newConfig, true)) != ErrorCode::NoError)
            return error;
        if (isMessengerProxy(container))
            uploadClientSettingsSnapshot(session, credentials, container, newConfig);
        // Service containers have no admin client to forget; clearCachedProfile makes the same
        // exception.
        if (!isServiceContainer(container)) {
            // Must run before the final store: it reads the old client from the stored record to
            // announce its revocation, and storing newConfig first would overwrite that client.
            dropAdminClient(serverId, container);
            // The rebuilt server no longer knows that client: the next
            // validation issues a new one instead of connecting with it.
            newConfig.protocolConfig.clearClientConfig();
        }
    }
    // Reached by both the in-place and the rebuild path. A failed store returns InternalError
    // although the server already runs with the new settings.
    return storeContainerConfig(serverId, container, newConfig) ? ErrorCode::NoError : ErrorCode::InternalError;
}

// Changes only the stored record and never contacts the server. Unlike updateServerConfig it also
// accepts Native and ThirdParty records, since no credentials are needed.
ErrorCode InstallController::updateClientConfig(const QString &serverId, DockerContainer container,
                                                const ContainerConfig &config)
{
    if (isWireGuardFamily(container))
        return ErrorCode::NotSupportedOnThisPlatform;
    if (!isKnownContainer(container) || !m_serversRepository)
        return ErrorCode::InternalError;
    const ServerConfigType kind = m_serversRepository->serverConfigType(serverId);
    if (!holdsOwnContainers(kind))
        return ErrorCode::InternalError;
    const bool stored = m_serversRepository->updateServer(serverId, kind, [&](QJsonObject &json) {
        switch (kind) {
        case ServerConfigType::SelfHosted:
            return setContainerIn<SelfHostedServerConfig>(json, container, config);
        case ServerConfigType::Native:
            return setContainerIn<NativeServerConfig>(json, container, config);
        // Only ThirdParty can arrive here, because holdsOwnContainers has already turned away the
        // kinds not named in this switch.
        default:
            return setContainerIn<ThirdPartyServerConfig>(json, container, config);
        }
    });
    return stored ? ErrorCode::NoError : ErrorCode::InternalError;
}

// Returns at once and reports through signals, since the check may open an SSH session and would
// otherwise block the caller's thread.
void InstallController::validateConfig(const QString &serverId)
{
    auto *watcher = new QFutureWatcher<ErrorCode>(this);
    // Connected before setFuture, so that a check that finishes very quickly is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const ErrorCode result = watcher->result();
        // Deleted later rather than here, because this handler runs inside the watcher's own
        // signal.
        watcher->deleteLater();
        // A failure emits two signals, first the error and then configValidated(false); a success
        // emits only configValidated(true).
        if (result != ErrorCode::NoError)
            emit validationErrorOccurred(result);
        emit configValidated(result == ErrorCode::NoError);
    });
    // serverId is captured by value, as the caller's string may be gone by the time the pool runs
    // the task.
    watcher->setFuture(QtConcurrent::run([this, serverId] { return validateOnPool(serverId); }));
}

// Checks the default container and, where a self-hosted one has no client configuration, has one
// created on the server and stores it. The cheap answers come first, so a container that already
// has its client passes without any SSH session.
ErrorCode InstallController::validateOnPool(const QString &serverId)
{
    if (!m_serversRepository)
        return ErrorCode::InternalError;
    const ServerConfigType kind = m_serversRepository->serverConfigType(serverId);
    std::optional<DefaultContainer> found;
    switch (kind) {
    case ServerConfigType::SelfHosted:
        found = defaultOf(m_serversRepository->selfHostedServer(serverId));
        break;
    case ServerConfigType::Native:
        found = defaultOf(m_serversRepository->nativeServer(serverId));
        break;
    case ServerConfigType::ThirdParty:
        found = defaultOf(m_serversRepository->thirdPartyServer(serverId));
        break;
    default:
        break;
    }
    // Empty both for a missing record and for a kind the switch does not handle.
    if (!found)
        return ErrorCode::InternalError;
    const DockerContainer container = found->container;
    // A reference into found, so the configuration passed to createAdminClientConfig is the same
    // one that is announced and stored below.
    ContainerConfig &config = found->config;
    if (container == DockerContainer::None)
        return ErrorCode::NoInstalledContainersError;
    if (isWireGuardFamily(container))
        return ErrorCode::NotSupportedOnThisPlatform;
    if (config.protocolConfig.hasClientConfig())
        return ErrorCode::NoError;
    // Creating a client needs the server's credentials, which are taken here from a self-hosted
    // record; the other kinds must already bring their client configuration.
    if (kind != ServerConfigType::SelfHosted)
        return ErrorCode::InternalError;

    const std::optional<SelfHostedServerConfig> record = usableRecord(serverId);
    if (!record)
        return ErrorCode::InternalError;
    SshSession session;
    const ErrorCode error = createAdminClientConfig(container, record->credentials(), config, session);
    if (error != ErrorCode::NoError)
        return error;
    announceAdminClient(serverId, container, config);
    return storeContainerConfig(serverId, container, config) ? ErrorCode::NoError : ErrorCode::InternalError;
}

void InstallController::clearCachedProfile(const QString &serverId, DockerContainer container)
{
    if (!isKnownContainer(container) || isServiceContainer(container))
        return;
    dropAdminClient(serverId, container);
}

// Removes the client from the record and then asks for its revocation. The signal goes out only
// after the save succeeded, so a listener that calls back in finds no client and the second call
// does nothing.
void InstallController::dropAdminClient(const QString &serverId, DockerContainer container)
{
    ContainerConfig before;
    const bool dropped = saveRecordChange(serverId, [&](SelfHostedServerConfig &record) {
        // Copied before the clearing below, because the signal has to carry the client that is
        // being removed.
        before = record.containerConfig(container);
        // Nothing to forget: the round back from the revocation ends here.
        if (!record.hasContainer(container) || !before.protocolConfig.hasClientConfig())
            return false;
        record.clearClientConfig(container);
        return true;
    });
    if (dropped)
        emit clientRevocationRequested(serverId, before, container);
}

bool InstallController::isKnownContainer(DockerContainer container)
{
    return container != DockerContainer::None && ContainerProps::allContainers().contains(container);
}

// Read, change and write back as one step. The record is parsed inside the callback, so the change
// applies to what the repository holds then, not to an earlier copy. When change returns false the
// JSON stays untouched.
bool InstallController::saveRecordChange(const QString &serverId,
                                         const std::function<bool(SelfHostedServerConfig &)> &change)
{
    if (!m_serversRepository)
        return false;
    return m_serversRepository->updateServer(serverId, ServerConfigType::SelfHosted, [&](QJsonObject &json) {
        SelfHostedServerConfig record = SelfHostedServerConfig::fromJson(json);
        if (!change(record))
            return false;
        json = record.toJson();
        return true;
    });
}

// Replaces the container's whole configuration, client part included, so callers must pass a
// complete one.
bool InstallController::storeContainerConfig(const QString &serverId, DockerContainer container,
                                             const ContainerConfig &config)
{
    return saveRecordChange(serverId, [&](SelfHostedServerConfig &record) {
        record.setContainerConfig(container, config);
        return true;
    });
}

} // namespace corvel
