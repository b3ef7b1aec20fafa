/*
 * Turns a stored server into one JSON configuration and hands it to VpnConnection through queued
 * signals. openConnection takes an intent number, prepares the configuration, checks an OpenVPN
 * profile, sends the payloads and posts the request only if its number is still the latest.
 * Disconnect and stop requests draw from the same numbers, so a later one overtakes an open that
 * is still being prepared. States and notices come back by signal-to-signal forwarding.
 * checkConnectionPossibility is a separate query that openConnection does not make, so a caller
 * who wants its specific errors asks it first.
 */
#include "client/connection/connectioncontroller.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "client/config/configurators/configuratorfactory.h"
#include "client/connection/localsocketcontroller.h"
#include "client/connection/payloadsender.h"
#include "client/connection/runtimeconfiguration.h"
#include "client/connection/storedserver.h"
#include "client/connection/vpnconnection.h"
#include "common/core/containerprops.h"
#include "common/ipc/ipcclient.h"
#include "common/core/protocolprops.h"
#include "common/openvpn/runnableopenvpnprofile.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"
#include "common/utils/utils.h"
#include "common/enginedocument/engineconfig.h"
#include "platform/system/processlist.h"

namespace corvel {

namespace {

const QString kServiceProgram = QStringLiteral("KestrelYard-service");
constexpr int kServiceCheckMs = 500;

// The VLESS outbounds of a stored Xray server's client document.
QJsonArray vlessOutbounds(const ServerConfig &server)
{
    // Keep this a named local: xray is obtained from it, and a temporary would be gone by the next
    // statement.
    const ContainerConfig container = server.containerConfig(DockerContainer::Xray);
    const XrayProtocolConfig *xray = container.getXrayProtocolConfig();
    QJsonArray outbounds;
    if (!xray || !xray->clientConfig)
        return outbounds;
    // Text that is no JSON object parses to an empty object, so a damaged document ends as an
    // empty array, just like one without outbounds.
    const QJsonObject document = QJsonDocument::fromJson(xray->clientConfig->nativeConfig.toUtf8()).object();
    // Outbounds of protocols vless, freedom and blackhole give an array holding the first alone;
    // several vless entries keep their order.
    for (const QJsonValue &value : document.value(QLatin1String("outbounds")).toArray()) {
        if (value.toObject().value(QLatin1String("protocol")).toString() == QLatin1String("vless"))
            outbounds.append(value);
    }
    return outbounds;
}

// Servers that an import accepts but that can never connect on this platform.
bool connectsOnThisPlatform(const ServerConfig &server)
{
    const DockerContainer container = server.defaultContainer;
    // Refused by kind alone, whatever the stored configuration holds.
    if (isWireGuardFamily(container) || container == DockerContainer::SSXray)
        return false;
    // Xray depends on the content: one vless outbound is enough, and an unreadable client document
    // counts as having none.
    if (container == DockerContainer::Xray)
        return !vlessOutbounds(server).isEmpty();
    return true;
}

// The setting of the server's proxy outbound that this build's proxy engine
// cannot carry; empty when it carries them all. The connection's routing and
// resolvers come from the application's own policy, so only the outbound counts.
QString engineRefusalOf(const ServerConfig &server)
{
    if (server.defaultContainer != DockerContainer::Xray)
        return {};
    // Wrapped as a document with this single key, so stored routing or resolver sections never
    // reach the check.
    return engineRefusal(QJsonObject { { QStringLiteral("outbounds"), vlessOutbounds(server) } });
}

} // namespace

ConnectionController::ConnectionController(SecureServersRepository *serversRepository,
                                           SecureAppSettingsRepository *appSettingsRepository,
                                           VpnConnection *vpnConnection, QObject *parent)
    : QObject(parent),
      m_serversRepository(serversRepository),
      m_appSettingsRepository(appSettingsRepository),
      m_vpnConnection(vpnConnection),
      m_processes(&ProcessList::system())
{
    // Queued signals copy their arguments into events, which needs the types known to the
    // meta-type system. Done before the early return, so it also happens without a connection.
    qRegisterMetaType<DockerContainer>("DockerContainer");
    qRegisterMetaType<Vpn::ConnectionState>("Vpn::ConnectionState");
    qRegisterMetaType<ErrorCode>("ErrorCode");
    // Known to the meta-type system for a tunnel backend run by the service's
    // daemon; no connection path builds one.
    qRegisterMetaType<LocalSocketController *>("LocalSocketController*");
    // A null connection is allowed: open requests then return InternalError and the other requests
    // do nothing.
    if (!vpnConnection)
        return;
    // These forwards use the automatic connection type, so a signal emitted on the worker thread
    // is delivered on this object's thread.
    connect(vpnConnection, &VpnConnection::connectionStateChanged, this, &ConnectionController::connectionStateChanged);
    connect(vpnConnection, &VpnConnection::connectionNotice, this, &ConnectionController::connectionNotice);
    connect(vpnConnection, &VpnConnection::killSwitchHeldChanged, this, &ConnectionController::killSwitchHeldChanged);
    connect(vpnConnection, &VpnConnection::heldBlockOwnerChanged, this, &ConnectionController::heldBlockOwnerChanged);
    connect(vpnConnection, &VpnConnection::serviceReturned, this, &ConnectionController::serviceReturned);
    // Queued explicitly, so emitting returns before VpnConnection acts, and requests posted from
    // one thread run in the order they were emitted.
    connect(this, &ConnectionController::openConnectionRequested, vpnConnection, &VpnConnection::connectToVpnForIntent,
            Qt::QueuedConnection);
    connect(this, &ConnectionController::disconnectByUserRequested, vpnConnection,
            &VpnConnection::disconnectByUserForIntent, Qt::QueuedConnection);
    connect(this, &ConnectionController::stopTunnelRequested, vpnConnection, &VpnConnection::stopTunnelForIntent,
            Qt::QueuedConnection);
    connect(this, &ConnectionController::killSwitchModeChangedRequested, vpnConnection,
            &VpnConnection::onKillSwitchModeChanged, Qt::QueuedConnection);
}

// The first failing check decides the error, so their order is part of the result: an unsupported
// container while the service is stopped gives CorvelServiceNotRunning, not
// LegacyContainerNotSupportedError.
ErrorCode ConnectionController::checkConnectionPossibility(const QString &serverId) const
{
    if (serverId.isEmpty())
        return ErrorCode::InternalError;
    if (!Utils::processIsRunning(Utils::executable(kServiceProgram, false), *m_processes))
        return ErrorCode::CorvelServiceNotRunning;
    // A process of the service's name proves nothing: the program serving
    // the service's socket must be the service (the refusal is logged).
    if (!IpcClient::checkServiceNow(kServiceCheckMs).isEmpty())
        return ErrorCode::CorvelServiceNotRunning;
    if (!m_serversRepository)
        return ErrorCode::InternalError;
    // Asked by type before the record is read, so a legacy entry gets its own error whatever the
    // read would return.
    if (isLegacyApiConfigType(m_serversRepository->serverConfigType(serverId)))
        return ErrorCode::LegacyApiV1NotSupportedError;

    const std::optional<StoredServer> server = StoredServer::read(*m_serversRepository, serverId);
    if (!server)
        return ErrorCode::InternalError;
    const DockerContainer container = server->config.defaultContainer;
    // A gateway server may have no container yet and passes here without the checks below; for
    // another server it means that nothing is installed.
    if (container == DockerContainer::None)
        return server->isGateway() ? ErrorCode::NoError : ErrorCode::NoInstalledContainersError;
    if (ContainerProps::isUnsupportedContainer(container))
        return ErrorCode::LegacyContainerNotSupportedError;
    // Must come before the engine check: an Xray server without a vless outbound is reported as a
    // platform matter, and the engine is asked only about a list that has entries.
    if (!connectsOnThisPlatform(server->config))
        return ErrorCode::NotSupportedOnThisPlatform;
    // Only the fact is reported here; refusedSetting reads the server again to give the words.
    if (!engineRefusalOf(server->config).isEmpty())
        return ErrorCode::ProxyEngineCannotCarry;
    return ErrorCode::NoError;
}

// Empty also when there is no repository or the server cannot be read, so an empty answer alone
// does not prove that the server can be connected to.
QString ConnectionController::refusedSetting(const QString &serverId) const
{
    if (!m_serversRepository)
        return {};
    const std::optional<StoredServer> server = StoredServer::read(*m_serversRepository, serverId);
    return server ? engineRefusalOf(server->config) : QString();
}

ErrorCode ConnectionController::openConnection(const QString &serverId)
{
    if (!m_vpnConnection)
        return ErrorCode::InternalError;
    // Taken before any preparation, so that a request made meanwhile has a later number. If this
    // open holds 7 and a disconnect then takes 8, the comparison at the end finds 8 and posts
    // nothing.
    const quint64 intent = m_vpnConnection->takeNewIntent();

    QJsonObject configuration;
    DockerContainer container = DockerContainer::None;
    if (const ErrorCode error = prepareVpnConfiguration(serverId, &configuration, &container); error != ErrorCode::NoError)
        return error;
    // Comes before the payloads, so a refused profile causes no traffic to the gateway's targets.
    if (const ErrorCode error = checkOpenVpnProfile(configuration); error != ErrorCode::NoError)
        return error;

    // The repository needs no check here, since prepareVpnConfiguration has already failed without
    // one. The connection is checked again below because its QPointer turns null if the object is
    // destroyed.
    if (const auto gateway = m_serversRepository->apiV2Server(serverId); gateway && !gateway->sendPayload.isEmpty())
        PayloadSender::sendPayloads(gateway->sendPayload);

    // A newer open or close request took a number meanwhile: it decides.
    if (m_vpnConnection && m_vpnConnection->latestIntent() == intent)
        emit openConnectionRequested(serverId, container, configuration, intent);
    // Also the result when a newer request won, so NoError means that nothing was refused, not
    // that a tunnel is up or even requested.
    return ErrorCode::NoError;
}

void ConnectionController::disconnectByUser()
{
    if (!m_vpnConnection)
        return;
    // The number is taken now, not when the queued slot runs, so an open still in preparation
    // already finds itself outdated.
    emit disconnectByUserRequested(m_vpnConnection->takeNewIntent());
}

void ConnectionController::stopTunnelKeepingBlock()
{
    if (!m_vpnConnection)
        return;
    // Numbered like a disconnect and so equally able to overtake an open; only the slot it reaches
    // differs.
    emit stopTunnelRequested(m_vpnConnection->takeNewIntent());
}

bool ConnectionController::isConnected() const
{
    // Connecting and Preparing count as not connected, as does a connection object that is gone.
    return m_vpnConnection && m_vpnConnection->connectionState() == Vpn::Connected;
}

ErrorCode ConnectionController::getLastConnectionError() const
{
    return m_vpnConnection ? m_vpnConnection->lastError() : ErrorCode::InternalError;
}

void ConnectionController::setConnectionState(Vpn::ConnectionState state)
{
    // Only announces the state to listeners. The connection is not changed, so isConnected may
    // answer differently from the last state emitted.
    emit connectionStateChanged(state);
}

// Takes no intent number, so changing the mode does not cancel an open that is being prepared.
void ConnectionController::requestKillSwitchModeChange(bool enabled)
{
    if (m_vpnConnection)
        emit killSwitchModeChangedRequested(enabled);
}

// The service runs only the profiles this check admits; refused here, the
// window can say which line is to blame before anything is started.
ErrorCode ConnectionController::checkOpenVpnProfile(const QJsonObject &configuration)
{
    // Cleared before the protocol is looked at, so that a configuration of another protocol does
    // not leave an earlier refusal's text standing.
    m_lastProfileRefusal.clear();
    if (configuration.value(QLatin1String("protocol")).toString() != ProtocolProps::protoToString(Proto::OpenVpn))
        return ErrorCode::NoError;
    // The same path that createVpnConfiguration fills: the protocol's data key, then the client
    // part's own fields. A missing step gives an empty profile, which is still put to the check.
    const QString profile = configuration.value(ProtocolProps::protoConfigDataKey(Proto::OpenVpn))
                                .toObject()
                                .value(QLatin1String("config"))
                                .toString();
    const RunnableOpenVpnProfile verdict = checkRunnableOpenVpnProfile(profile);
    if (verdict.accepted())
        return ErrorCode::NoError;
    m_lastProfileRefusal = describeOpenVpnProfileRefusal(verdict);
    qWarning().noquote() << "OpenVPN profile refused before the connection:" << m_lastProfileRefusal;
    return ErrorCode::OpenVpnProfileNotSupported;
}

// Both outputs are written only on success; on an error they keep what the caller put there.
ErrorCode ConnectionController::prepareVpnConfiguration(const QString &serverId, QJsonObject *configuration,
                                                        DockerContainer *container) const
{
    if (!m_serversRepository || !m_appSettingsRepository)
        return ErrorCode::InternalError;
    const std::optional<StoredServer> server = StoredServer::read(*m_serversRepository, serverId);
    if (!server)
        return ErrorCode::InternalError;

    // The application's two DNS addresses go in as input to the server's own choice. Below, a
    // gateway server is marked as an API configuration with version 2, any other server gets
    // version 0.
    const DnsPair dns =
        server->config.dnsServers(m_appSettingsRepository->primaryDns(), m_appSettingsRepository->secondaryDns());
    *container = server->config.defaultContainer;
    *configuration = createVpnConfiguration(dns, server->isGateway(), server->config.hostName,
                                            server->config.description, server->isGateway() ? 2 : 0,
                                            server->config.containerConfig(*container), *container);
    return ErrorCode::NoError;
}

// Needs the settings repository for every tunnel service; prepareVpnConfiguration checks it, a
// direct caller must ensure it.
QJsonObject ConnectionController::createVpnConfiguration(const DnsPair &dns, bool isApiConfig, const QString &hostName,
                                                         const QString &description, int configVersion,
                                                         const ContainerConfig &containerConfig,
                                                         DockerContainer container) const
{
    if (ContainerProps::containerService(container) == ServiceType::Other)
        return {};

    const Proto protocol = ContainerProps::defaultProtocol(container);
    ConnectionSettings settings;
    settings.primaryDns = dns.first;
    settings.secondaryDns = dns.second;
    settings.isApiConfig = isApiConfig;
    settings.isSitesSplitTunnelingEnabled = m_appSettingsRepository->isSitesSplitTunnelingEnabled();
    settings.routeMode = m_appSettingsRepository->routeMode();

    // Protocols without a configurator keep their stored client part as it
    // is; the OpenVPN configurator leaves the profile shape that both the
    // plain and the smart mode run untouched.
    ProtocolConfig protocolConfig = containerConfig.protocolConfig;
    // Works on the local copy, so the caller's container configuration stays as it was.
    const std::unique_ptr<ConfiguratorBase> configurator = createConfigurator(protocol, nullptr);
    if (configurator)
        protocolConfig = configurator->processConfigWithLocalSettings(settings, protocolConfig);
    QJsonObject protocolPart = protocolConfig.clientConfigToJson();

    // A stored "1420" is kept, while a missing or empty mtu becomes "1376". It is a string because
    // the test reads it with toString, which gives an empty text for a JSON number.
    if (isWireGuardFamily(container) && protocolPart.value(QLatin1String("mtu")).toString().isEmpty())
        protocolPart.insert(QLatin1String("mtu"), QStringLiteral("1376"));

    QJsonObject configuration;
    // The key varies with the protocol, so a reader takes "protocol" first and derives the key
    // from it, as checkOpenVpnProfile does.
    configuration.insert(ProtocolProps::protoConfigDataKey(protocol), protocolPart);
    configuration.insert(QLatin1String("protocol"), ProtocolProps::protoToString(protocol));
    configuration.insert(QLatin1String("dns1"), dns.first);
    configuration.insert(QLatin1String("dns2"), dns.second);
    configuration.insert(QLatin1String("hostName"), hostName);
    configuration.insert(QLatin1String("description"), description);
    configuration.insert(QLatin1String("config_version"), configVersion);
    return configuration;
}

} // namespace corvel
