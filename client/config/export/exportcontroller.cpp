/*
 * Issues clients for self-hosted servers and packs their configuration for handing on. An export
 * that issues a client checks the stored record with recordForClient, runs the configurator in
 * issueClient, turns the result into a key, a text or a link, and calls announceClient last.
 * Connection keys call issueClient directly, while the native exports go through generateConfig,
 * which also has the result adapted for another device. The full-access key issues nothing and
 * works from the stored record alone. Errors travel back inside the returned ExportedConfig, and
 * the three slots only pass requests on as signals.
 */
#include "client/config/export/exportcontroller.h"

#include <QJsonDocument>

#include <memory>

#include "client/config/configurators/configuratorfactory.h"
#include "client/config/export/nativeconfigtext.h"
#include "client/config/export/vpnkeyexport.h"
#include "client/config/export/xrayvlesslink.h"
#include "client/config/qr/qrcodeimage.h"
#include "client/config/qr/qrseries.h"
#include "client/remotehost/ssh/sshsession.h"
#include "common/core/containerprops.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"

namespace corvel {

namespace {

// An early failure hands back the error alone: text, link and QR codes stay empty.
ExportedConfig failure(ErrorCode errorCode)
{
    ExportedConfig exported;
    exported.errorCode = errorCode;
    return exported;
}

bool isOtherService(DockerContainer container)
{
    return ContainerProps::containerService(container) == ServiceType::Other;
}

// Protocols whose native configuration is a text rather than a JSON document.
bool hasTextConfig(Proto protocol)
{
    return protocol == Proto::OpenVpn || protocol == Proto::WireGuard || protocol == Proto::Cwg;
}

// For a protocol outside this list generateConfig leaves the client id empty, and announceClient
// then emits nothing.
bool announcesNativeClient(Proto protocol)
{
    return hasTextConfig(protocol) || protocol == Proto::Xray;
}

} // namespace

// The repositories are kept as plain pointers and are not deleted here, so they have to outlive
// the controller.
ExportController::ExportController(SecureServersRepository *serversRepository,
                                   SecureAppSettingsRepository *appSettingsRepository, QObject *parent)
    : QObject(parent), m_serversRepository(serversRepository), m_appSettingsRepository(appSettingsRepository)
{
}

ExportedConfig ExportController::generateConnectionConfig(const QString &serverId, DockerContainer container,
                                                          const QString &clientName)
{
    ErrorCode errorCode = ErrorCode::NoError;
    const std::optional<SelfHostedServerConfig> record = recordForClient(serverId, container, &errorCode);
    if (!record)
        return failure(errorCode);

    // The issued client goes into this local copy, which ends up in the key. The stored record is
    // not written back here.
    ContainerConfig containerConfig = record->containerConfig(container);
    QString clientId;
    // A container of the Other service goes into the key with its stored configuration as it is.
    // clientId then stays empty, so no client is announced.
    if (!isOtherService(container)) {
        // No export DNS is passed, so the configuration is not adapted for another device. The
        // resolvers go into the key's record instead, through exportDns below.
        const IssuedClient issued = issueClient(*record, container, containerConfig, std::nullopt);
        if (issued.errorCode != ErrorCode::NoError)
            return failure(issued.errorCode);
        containerConfig.protocolConfig = issued.protocolConfig;
        clientId = issued.protocolConfig.clientId();
    }

    const ExportedConfig exported =
        exportedVpnKey(connectionKeyRecord(*record, container, containerConfig, exportDns(*record)).toJson());
    announceClient(serverId, clientId, clientName, container, exported.errorCode);
    return exported;
}

ExportedConfig ExportController::generateFullAccessConfig(const QString &serverId)
{
    const std::optional<SelfHostedServerConfig> record = m_serversRepository->selfHostedServer(serverId);
    // Only the record has to exist. Credentials and containers are not checked as in
    // recordForClient, since nothing is issued on the server.
    if (!record)
        return failure(ErrorCode::InternalError);
    return exportedVpnKey(fullAccessKeyRecord(*record).toJson());
}

ExportedConfig ExportController::generateOpenVpnConfig(const QString &serverId, const QString &clientName)
{
    // The OpenVPN text is spread over a series of QR codes, while the WireGuard and Cwg exports
    // ask for one single image.
    return generateNativeText(serverId, DockerContainer::OpenVpn, clientName, QrForm::Series);
}

ExportedConfig ExportController::generateWireGuardConfig(const QString &serverId, const QString &clientName)
{
    return generateNativeText(serverId, DockerContainer::WireGuard, clientName, QrForm::SingleImage);
}

ExportedConfig ExportController::generateCwgConfig(const QString &serverId, DockerContainer container,
                                                   const QString &clientName)
{
    // Other containers are refused before the record is read, so a wrong argument cannot issue a
    // client of another protocol.
    if (container != DockerContainer::Cwg && container != DockerContainer::Cwg2)
        return failure(ErrorCode::InternalError);
    return generateNativeText(serverId, container, clientName, QrForm::SingleImage);
}

ExportedConfig ExportController::generateXrayConfig(const QString &serverId, const QString &clientName)
{
    ErrorCode errorCode = ErrorCode::NoError;
    const std::optional<SelfHostedServerConfig> record = recordForClient(serverId, DockerContainer::Xray, &errorCode);
    if (!record)
        return failure(errorCode);
    const NativeConfig native = generateConfig(*record, DockerContainer::Xray);
    if (native.errorCode != ErrorCode::NoError)
        return failure(native.errorCode);

    ExportedConfig exported;
    exported.config = normalizeNativeConfigText(
        QString::fromUtf8(QJsonDocument(native.config).toJson(QJsonDocument::Indented)));
    // The link is read from the JSON object, not from the normalized text. If it cannot be built,
    // its error lands in exported.errorCode: the JSON text is still returned, but the client is
    // not announced.
    exported.nativeConfig = vlessLinkOfXrayClientConfig(native.config, &exported.errorCode);
    announceClient(serverId, native.clientId, clientName, DockerContainer::Xray, exported.errorCode);
    return exported;
}

// The index is the numeric value of a DockerContainer. It is cast without a range check here and
// in the two slots below, so callers must pass a valid one.
void ExportController::updateClientManagementModel(const QString &serverId, int containerIndex)
{
    emit updateClientsRequested(serverId, DockerContainer(containerIndex));
}

// Nothing is revoked here: the row is passed on as it came, and the work is left to whatever is
// connected to the signal.
void ExportController::revokeConfig(int row, const QString &serverId, int containerIndex)
{
    emit revokeClientRequested(serverId, row, DockerContainer(containerIndex));
}

void ExportController::renameClient(int row, const QString &clientName, const QString &serverId, int containerIndex)
{
    emit renameClientRequested(serverId, row, clientName, DockerContainer(containerIndex));
}

// The error is set before the checks and cleared only once all of them pass, so the early return
// needs no assignment of its own. Callers may read errorCode in either case.
std::optional<SelfHostedServerConfig> ExportController::recordForClient(const QString &serverId,
                                                                        DockerContainer container,
                                                                        ErrorCode *errorCode) const
{
    *errorCode = ErrorCode::InternalError;
    std::optional<SelfHostedServerConfig> record = m_serversRepository->selfHostedServer(serverId);
    // Without a stored configuration of the container there is nothing to
    // issue a client for, and a key would name a container "none".
    if (!record || !record->credentials().isValid() || !record->hasContainer(container))
        return std::nullopt;
    *errorCode = ErrorCode::NoError;
    return record;
}

DnsPair ExportController::dnsSettings() const
{
    return {m_appSettingsRepository->primaryDns(), m_appSettingsRepository->secondaryDns()};
}

DnsPair ExportController::exportDns(const SelfHostedServerConfig &record) const
{
    // The application-wide resolvers are only passed in as fallbacks; the pair to use is chosen by
    // the record.
    const DnsPair fallbacks = dnsSettings();
    return record.dnsServers(false, fallbacks.first, fallbacks.second);
}

// Two DNS pairs are at work: the application's own goes into createConfig, and exportDns, when
// given, into the adaptation afterwards. Both are checked up front, because a refusal after
// createConfig would come when the client had already been issued.
ExportController::IssuedClient ExportController::issueClient(const SelfHostedServerConfig &record,
                                                             DockerContainer container,
                                                             const ContainerConfig &containerConfig,
                                                             const std::optional<DnsPair> &exportDns) const
{
    IssuedClient issued;
    // The DNS texts are written into the client's configuration: refuse
    // anything but addresses before a client is issued on the server.
    if (!ConfiguratorBase::isUsableDnsPair(dnsSettings())
        || (exportDns && !ConfiguratorBase::isUsableDnsPair(*exportDns))) {
        issued.errorCode = ErrorCode::InternalError;
        return issued;
    }
    // Declared before the configurator, which is given its address: locals are destroyed in
    // reverse order, so the session outlives the configurator.
    SshSession session;
    const std::unique_ptr<ConfiguratorBase> configurator =
        createConfigurator(ContainerProps::defaultProtocol(container), &session);
    // WireGuard and the CorvelWG containers have no configurator that could
    // issue a client: say so before any connection is made.
    if (!configurator) {
        issued.errorCode = ErrorCode::NotImplementedError;
        return issued;
    }

    // The caller's configuration is const, so a copy takes the container actually asked for.
    ContainerConfig request = containerConfig;
    request.container = container;
    // createConfig reports through its last argument, so protocolConfig is assigned even when it
    // fails. Callers have to look at errorCode before they use it.
    issued.protocolConfig =
        configurator->createConfig(record.credentials(), container, request, dnsSettings(), issued.errorCode);
    // Runs only on a configuration that was issued without error. generateConnectionConfig passes
    // no pair and skips this step.
    if (issued.errorCode == ErrorCode::NoError && exportDns)
        issued.protocolConfig = configurator->processConfigWithExportSettings(*exportDns, issued.protocolConfig);
    return issued;
}

ExportController::NativeConfig ExportController::generateConfig(const SelfHostedServerConfig &record,
                                                                DockerContainer container)
{
    NativeConfig native;
    const IssuedClient issued = issueClient(record, container, record.containerConfig(container), exportDns(record));
    if (issued.errorCode != ErrorCode::NoError) {
        native.errorCode = issued.errorCode;
        return native;
    }

    const Proto protocol = ContainerProps::defaultProtocol(container);
    const QString text = issued.protocolConfig.nativeConfig();
    // Text protocols are wrapped under "config", the key generateNativeText reads back. For the
    // others, a text that is not a JSON object gives an empty object and no error here; for Xray
    // the link builder then reports it, as it finds no outbounds.
    if (hasTextConfig(protocol))
        native.config = QJsonObject{{QStringLiteral("config"), text}};
    else
        native.config = QJsonDocument::fromJson(text.toUtf8()).object();

    if (announcesNativeClient(protocol))
        native.clientId = issued.protocolConfig.clientId();
    return native;
}

// Called as the last step of an export. An empty id means that no client needs announcing, and a
// failed export emits nothing either.
void ExportController::announceClient(const QString &serverId, const QString &clientId, const QString &clientName,
                                      DockerContainer container, ErrorCode exportResult)
{
    if (exportResult == ErrorCode::NoError && !clientId.isEmpty())
        emit appendClientRequested(serverId, clientId, clientName, container);
}

// Shared by the OpenVPN, WireGuard and Cwg exports. It relies on generateConfig having wrapped the
// text under "config", so only containers whose protocol passes hasTextConfig belong here.
ExportedConfig ExportController::generateNativeText(const QString &serverId, DockerContainer container,
                                                    const QString &clientName, QrForm qrForm)
{
    ErrorCode errorCode = ErrorCode::NoError;
    const std::optional<SelfHostedServerConfig> record = recordForClient(serverId, container, &errorCode);
    if (!record)
        return failure(errorCode);
    const NativeConfig native = generateConfig(*record, container);
    if (native.errorCode != ErrorCode::NoError)
        return failure(native.errorCode);

    ExportedConfig exported;
    exported.config = normalizeNativeConfigText(native.config.value(QLatin1String("config")).toString());
    // The QR codes are made from the normalized text, so a scanned configuration equals the one
    // shown as text.
    const QByteArray bytes = exported.config.toUtf8();
    if (qrForm == QrForm::Series) {
        // A text too long for a series keeps its text, and says why it has no codes.
        exported.qrCodes = encodeQrSeries(bytes, &exported.errorCode);
    } else if (const QString image = encodeQrImage(bytes); !image.isEmpty()) {
        // An empty image leaves qrCodes empty without setting an error, unlike the series: the
        // export still counts as successful and the client is announced.
        exported.qrCodes << image;
    }
    announceClient(serverId, native.clientId, clientName, container, exported.errorCode);
    return exported;
}

} // namespace corvel
