/*
 * Carries out what the pages ask for on a user's servers by calling the install controller and
 * answering with signals. Calls returning an error code mostly pass through succeeded(), which
 * reports a failure and lets the caller stop. Installing and scanning compare container counts
 * from before and after to tell whether the server held more than was asked for. Container
 * operations build or load settings through the settings models; slow ones go through runOnPool(),
 * whose handler comes back to this object's thread before it touches models or emits results. A
 * login check may pause midway in requestPassphrase() until setEncryptedPassphrase() is called.
 */
#include "client/ui/controllers/installuicontroller.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "client/connection/connectioncontroller.h"
#include "client/models/protocolsmodel.h"
#include "client/models/tproxyconfigmodel.h"
#include "client/servers/controllers/installcontroller.h"
#include "client/servers/controllers/serverscontroller.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "common/utils/networkutilities.h"

namespace corvel {

namespace {
// Translated in the context the translation files use for this class.
QString text(const char *source)
{
    // The English source is the lookup key as well as the fallback: when its wording changes, the
    // existing translation no longer matches and the English text is shown.
    return QCoreApplication::translate("InstallUiController", source);
}

// Guards the cast from the plain integers the slots receive. None is refused by its own test,
// whether or not the list holds it; a number outside the enumeration, such as a negative one, is
// not in the list and is refused too.
bool isKnownContainer(int containerIndex)
{
    return containerIndex != int(DockerContainer::None)
        && ContainerProps::allContainers().contains(DockerContainer(containerIndex));
}

// The messenger proxies: their settings, state and secret are applied and
// read behind the busy indicator.
bool isMessengerProxy(DockerContainer container)
{
    // setContainerEnabled, refreshContainerStatus and fetchContainerSecret use this test as their
    // only filter, so a container added here becomes reachable through all three and also gets the
    // busy signal in updateServerConfig.
    return container == DockerContainer::MtProxy || container == DockerContainer::Telemt
        || container == DockerContainer::TProxy;
}

// Containers whose settings update and removal run on the pool instead of on the calling thread.
// Removal raises the busy signal for them; a settings update does not.
bool isXray(DockerContainer container)
{
    return container == DockerContainer::Xray || container == DockerContainer::SSXray;
}

// Reported by refreshContainerStatus whenever the query fails, so a status that was written before
// the failure is never shown as a real one.
constexpr int kContainerStatusUnknown = 3;

// Pool work hands back a single value, so the error code and the diagnostics filled through an
// output parameter travel together in this struct.
struct DiagnosticsAnswer
{
    ErrorCode error = ErrorCode::NoError;
    MtProxyContainerDiagnostics diagnostics;
};
} // namespace

// The models go into m_settingsModels by position, so their order here has to follow the one
// ProtocolSettingsModels expects.
InstallUiController::InstallUiController(
    InstallController *installController, ServersController *serversController, SettingsController *settingsController,
    ProtocolsModel *protocolsModel, UsersController *usersController, CwgConfigModel *cwgConfigModel,
    WireGuardConfigModel *wireGuardConfigModel, OpenVpnConfigModel *openVpnConfigModel,
    XrayConfigModel *xrayConfigModel, TorConfigModel *torConfigModel, Ikev2ConfigModel *ikev2ConfigModel,
    SftpConfigModel *sftpConfigModel, Socks5ProxyConfigModel *socks5ProxyConfigModel,
    MtProxyConfigModel *mtProxyConfigModel, TelemtConfigModel *telemtConfigModel,
    TProxyConfigModel *tproxyConfigModel, ConnectionController *connectionController, QObject *parent)
    : QObject(parent),
      m_installController(installController),
      m_serversController(serversController),
      m_settingsController(settingsController),
      m_protocolsModel(protocolsModel),
      m_usersController(usersController),
      m_settingsModels{cwgConfigModel,     wireGuardConfigModel, openVpnConfigModel,     xrayConfigModel,
                       torConfigModel,     ikev2ConfigModel,     sftpConfigModel,        socks5ProxyConfigModel,
                       mtProxyConfigModel, telemtConfigModel,    tproxyConfigModel},
      m_connectionController(connectionController)
{
    // Signal-to-signal connections: a validation started by validateConfig() answers later through
    // this object's own signals, and its errors take the same route as installation errors.
    connect(m_installController, &InstallController::configValidated, this, &InstallUiController::configValidated);
    connect(m_installController, &InstallController::validationErrorOccurred, this,
            &InstallUiController::installationErrorOccurred);
}

// An empty server id means a server not stored yet, reached with the processed credentials. The
// TProxy options are handed over before either branch, because the installation calls below do not
// carry them as arguments.
void InstallUiController::install(DockerContainer container, int port, TransportProto transportProto,
                                  const QString &serverId)
{
    // What the user typed on the TProxy page serves this installation.
    if (container == DockerContainer::TProxy && m_settingsModels.tproxy)
        m_installController->setTProxyInstallOptions(m_settingsModels.tproxy->getHostname(),
                                                     m_settingsModels.tproxy->getAcmeEmail());
    if (serverId.isEmpty())
        installOnNewServer(container, port, transportProto);
    else
        installOnStoredServer(container, port, transportProto, serverId);
}

void InstallUiController::installOnNewServer(DockerContainer container, int port, TransportProto transportProto)
{
    int existingIndex = -1;
    // A server already in the list is not installed again. The window gets its index, and the
    // processed credentials stay as they are.
    if (m_installController->isServerAlreadyExists(m_processedServerCredentials, existingIndex)) {
        emit serverAlreadyExists(existingIndex);
        return;
    }
    bool newlyInstalled = false;
    if (!succeeded(m_installController->installServer(m_processedServerCredentials, container, port, transportProto,
                                                      newlyInstalled)))
        return;

    // The new server is taken to be the last in the list, at index count - 1. This lookup has to
    // follow the successful installation; earlier, the same index would name another server or,
    // with an empty list, be -1.
    const QString serverId = m_serversController->getServerId(m_serversController->getServersCount() - 1);
    const int containers = containerCount(serverId);
    if (containers < 0)
        return;
    QString message = installedMessage(container, newlyInstalled);
    // The requested container accounts for one. A count of 3 therefore means two more were found
    // on the server and stored with it, which the message mentions.
    if (containers > 1)
        message += text("\nAdded containers that were already installed on the server");
    if (!isConnected())
        m_serversController->setDefaultServer(serverId);
    emit installServerFinished(message);
}

void InstallUiController::installOnStoredServer(DockerContainer container, int port, TransportProto transportProto,
                                                const QString &serverId)
{
    // The stored server's own credentials are used from here on.
    clearProcessedServerCredentials();
    // Counted before the installation, since the call below may add containers to the record; the
    // difference afterwards is the only sign of extra ones. A server without a self-hosted record
    // stops here, with the error already reported.
    const int before = containerCount(serverId);
    if (before < 0)
        return;
    bool newlyInstalled = false;
    if (!succeeded(m_installController->installContainer(serverId, container, port, transportProto, newlyInstalled)))
        return;
    const int after = containerCount(serverId);
    if (after < 0)
        return;

    QString message = installedMessage(container, newlyInstalled);
    // A new installation adds one container itself, so only a larger difference means others were
    // found: from 2 to 3 is just the requested one, from 2 to 4 is one extra. When nothing was
    // newly installed, a difference of 1 is already a discovery.
    const int found = after - before;
    if ((newlyInstalled && found > 1) || (!newlyInstalled && found > 0))
        message += text("\nAlready installed containers were found on the server. All installed containers have been "
                      "added to the application");
    // Containers of the Other service type never become the server's default container here, even
    // while disconnected. The flag also goes out with the signal, so the window can tell the two
    // kinds apart.
    const bool isServiceInstall = ContainerProps::containerService(container) == ServiceType::Other;
    if (!isConnected() && !isServiceInstall)
        m_serversController->setDefaultContainer(serverId, container);
    emit installContainerFinished(message, isServiceInstall);
}

int InstallUiController::containerCount(const QString &serverId)
{
    const auto record = m_serversController->getSelfHostedServerConfig(serverId);
    if (!record) {
        emit installationErrorOccurred(ErrorCode::InternalError);
        return -1;
    }
    // Zero is a valid count for a server with no containers, so callers must test for a negative
    // result and not for zero.
    return int(record->containers.size());
}

QString InstallUiController::installedMessage(DockerContainer container, bool newlyInstalled) const
{
    const QString name = ContainerProps::containerHumanNames().value(container);
    return newlyInstalled ? text("%1 installed successfully. ").arg(name)
                          : text("%1 is already installed on the server. ").arg(name);
}

bool InstallUiController::setProcessedServerCredentials(const QString &hostName, const QString &userName,
                                                        const QString &secretData)
{
    bool portTaken = true;
    // The whole text is stored first and replaced below only if it holds a colon, so a plain host
    // leaves the port untouched.
    m_processedServerCredentials.hostName = hostName;
    if (hostName.contains(QLatin1Char(':'))) {
        m_processedServerCredentials.hostName = hostName.section(QLatin1Char(':'), 0, 0);
        bool isNumber = false;
        // "example.org:2222" gives host example.org and port 2222. "example.org:abc" fails the
        // conversion and "example.org:70000" fails the range; both still store example.org but
        // return false.
        const int port = hostName.section(QLatin1Char(':'), 1, 1).toInt(&isNumber);
        portTaken = isNumber && port >= 1 && port <= 65535;
        if (portTaken)
            m_processedServerCredentials.port = port;
        else
            qWarning("InstallUiController: the port is not 1-65535; the previous port is kept");
    }
    m_processedServerCredentials.userName = userName;
    m_processedServerCredentials.secretData = secretData;
    return portTaken;
}

void InstallUiController::clearProcessedServerCredentials()
{
    // Assigning a default-constructed value also resets the port, so a port typed for an earlier
    // server is not carried over to the next host entered without one.
    m_processedServerCredentials = ServerCredentials();
}

void InstallUiController::scanServerForInstalledContainers(const QString &serverId)
{
    // The result is judged by the count alone: 2 before and 3 after reports true, 2 and 2 reports
    // false. If either count or the scan fails, an error signal has gone out and
    // scanServerFinished stays silent.
    const int before = containerCount(serverId);
    if (before < 0)
        return;
    if (!succeeded(m_installController->scanServerForInstalledContainers(serverId)))
        return;
    const int after = containerCount(serverId);
    if (after >= 0)
        emit scanServerFinished(after > before);
}

void InstallUiController::removeServer(const QString &serverId)
{
    if (serverId.isEmpty())
        return;
    // The name has to be read before the removal, because afterwards the id no longer leads to a
    // record to read it from.
    const QString name = m_serversController->getServerName(serverId);
    m_serversController->removeServer(serverId);
    emit removeServerFinished(text("Server '%1' was removed").arg(name));
}

void InstallUiController::rebootServer(const QString &serverId)
{
    const QString name = m_serversController->getServerName(serverId);
    if (succeeded(m_installController->rebootServer(serverId)))
        emit rebootServerFinished(text("Server '%1' was rebooted").arg(name));
}

void InstallUiController::removeAllContainers(const QString &serverId)
{
    const QString name = m_serversController->getServerName(serverId);
    if (succeeded(m_installController->removeAllContainers(serverId)))
        emit removeAllContainersFinished(text("All containers from server '%1' have been removed").arg(name));
}

QRegularExpression InstallUiController::ipAddressRegExp()
{
    return NetworkUtilities::ipAddressRegExp();
}

void InstallUiController::mountSftpDrive(const QString &serverId, const QString &port, const QString &password,
                                         const QString &userName)
{
    // The returned flag is ignored on purpose: succeeded() is called for its error signal, and a
    // successful mount has no signal of its own here.
    succeeded(m_installController->mountSftpDrive(m_serversController->getServerCredentials(serverId), port, password,
                                                  userName));
}

bool InstallUiController::checkSshConnection()
{
    // Drops the answer given for an earlier check, so that if the wait ends without a new
    // passphrase an empty one is returned and not the old one.
    m_passphrase.clear();
    QString output;
    // The callback is handed to the install controller and holds a guarded pointer: should this
    // object be gone when a passphrase is wanted, it answers with an empty string instead of
    // calling into a destroyed object.
    QPointer<InstallUiController> self(this);
    const ErrorCode error = m_installController->checkSshConnection(
        m_processedServerCredentials, output, [self] { return self ? self->requestPassphrase() : QString(); });
    if (!succeeded(error))
        return false;
    // The login itself can succeed while the server only prints this notice, so the output is
    // searched even without an error code. Line breaks are stripped before the text goes to the
    // window.
    if (output.contains(QLatin1String(kWrongUserAnswer))) {
        emit wrongInstallationUser(output.remove(QLatin1Char('\n')));
        return false;
    }
    return true;
}

// The flag is reset and the loop connected before the request goes out. An answer given inside the
// signal would call quit() on a loop that is not running yet, which has no effect on a later
// exec(); without the flag check the wait would then never end. An answer that comes later finds
// the loop running and ends it through the connection.
QString InstallUiController::requestPassphrase()
{
    m_passphraseDelivered = false;
    QEventLoop wait;
    connect(this, &InstallUiController::passphraseRequestFinished, &wait, &QEventLoop::quit);
    emit passphraseRequestStarted();
    // The window may answer at once, inside the signal.
    if (!m_passphraseDelivered)
        wait.exec();
    return m_passphrase;
}

void InstallUiController::setEncryptedPassphrase(const QString &passphrase)
{
    // The passphrase and the flag must be set before the signal, since the signal releases the
    // waiting requestPassphrase(), which then reads both.
    m_passphrase = passphrase;
    m_passphraseDelivered = true;
    emit passphraseRequestFinished();
}

void InstallUiController::addEmptyServer()
{
    m_installController->addEmptyServer(m_processedServerCredentials);
    if (!isConnected()) {
        const QString serverId = m_serversController->getServerId(m_serversController->getServersCount() - 1);
        // When no id is found for the last entry, the default server stays as it was; the success
        // message is sent either way.
        if (!serverId.isEmpty())
            m_serversController->setDefaultServer(serverId);
    }
    emit installServerFinished(text("Server added successfully"));
}

// Both paths end in a signal and return nothing: without a default server the answer comes during
// this call, otherwise through the connections made in the constructor.
void InstallUiController::validateConfig()
{
    const QString serverId = m_serversController->getDefaultServerId();
    if (serverId.isEmpty()) {
        emit configValidated(false);
        return;
    }
    m_installController->validateConfig(serverId);
}


// This slot and the four after it only convert between the integers the pages use and the protocol
// types. The index is cast unchecked, so callers pass a valid Proto value.
int InstallUiController::defaultPort(int protocolIndex)
{
    return ProtocolProps::defaultPort(Proto(protocolIndex));
}

int InstallUiController::getPortForInstall(int protocolIndex)
{
    return ProtocolProps::getPortForInstall(Proto(protocolIndex));
}

int InstallUiController::defaultTransportProto(int protocolIndex)
{
    return int(ProtocolProps::defaultTransportProto(Proto(protocolIndex)));
}

bool InstallUiController::defaultPortChangeable(int protocolIndex)
{
    return ProtocolProps::defaultPortChangeable(Proto(protocolIndex));
}

bool InstallUiController::defaultTransportProtoChangeable(int protocolIndex)
{
    return ProtocolProps::defaultTransportProtoChangeable(Proto(protocolIndex));
}

bool InstallUiController::isConnected() const
{
    // A missing connection controller counts as not connected, so the default server and container
    // may then be changed.
    return m_connectionController && m_connectionController->isConnected();
}

// The error signal is emitted before the return, so its directly connected receivers have run by
// the time the caller sees false. Callers just return and must not report the error a second time.
bool InstallUiController::succeeded(ErrorCode error)
{
    if (error != ErrorCode::NoError)
        emit installationErrorOccurred(error);
    return error == ErrorCode::NoError;
}

// Work runs on a pool thread and should capture copies and the install controller, not this
// object's members. The handler is bound to this object as context: if the object is destroyed
// first, the watcher goes with it as its child and the handler never runs. The handler is called
// through a const copy, so it cannot be a mutable lambda.
template<typename Result, typename Work, typename Handler>
void InstallUiController::runOnPool(Work work, Handler handler)
{
    auto *watcher = new QFutureWatcher<Result>(this);
    // Connected before setFuture(), because work that ends quickly could otherwise finish before
    // anyone listens.
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, handler = std::move(handler)] {
        const Result result = watcher->result();
        // The watcher is the sender of the signal being handled, so it is released through the
        // event loop and not deleted here. The result was copied out first and does not depend on
        // it.
        watcher->deleteLater();
        handler(result);
    });
    const QFuture<Result> future = QtConcurrent::run(std::move(work));
    // Without this registration waitForPoolWork() would not know about the task and could return
    // while it still uses the install controller.
    m_poolWork.track(future);
    watcher->setFuture(future);
}

void InstallUiController::updateServerConfig(const QString &serverId, int containerIndex, int protocolIndex,
                                             bool closePage)
{
    if (!isKnownContainer(containerIndex))
        return;
    const auto container = DockerContainer(containerIndex);
    const auto protocol = Proto(protocolIndex);
    // The models are read here, on this object's thread, into a value the work then owns; edits
    // made on the page while the update runs do not reach it. If no configuration can be built,
    // the slot ends without a signal.
    const std::optional<ContainerConfig> newConfig = m_settingsModels.build(container, protocol);
    if (!newConfig)
        return;
    const ContainerConfig oldConfig = m_serversController->getContainerConfig(serverId, container);
    InstallController *installer = m_installController;
    // The lambda is mutable so that updateServerConfig receives its captured copies as non-const.
    // It captures the installer pointer instead of this, keeping the pool thread away from the
    // controller's members.
    auto work = [installer, serverId, container, oldConfig, newConfig = *newConfig]() mutable {
        return installer->updateServerConfig(serverId, container, oldConfig, newConfig);
    };
    auto finish = [this, serverId, container, protocol, closePage](ErrorCode error) {
        finishConfigUpdate(error, serverId, container, protocol, closePage);
    };
    if (isMessengerProxy(container)) {
        emit serverIsBusy(true);
        runOnPool<ErrorCode>(std::move(work), [this, finish](ErrorCode error) {
            // Cleared before the outcome is handled, and on failure as well as success, so the
            // window does not stay busy behind an error message.
            emit serverIsBusy(false);
            finish(error);
        });
    } else if (isXray(container)) {
        runOnPool<ErrorCode>(std::move(work), std::move(finish));
    } else {
        // The remaining containers are updated on the calling thread: the slot returns only after
        // the update and its signals are done.
        finish(work());
    }
}

void InstallUiController::updateClientConfig(const QString &serverId, int containerIndex, int protocolIndex,
                                             bool closePage)
{
    if (!isKnownContainer(containerIndex))
        return;
    const auto container = DockerContainer(containerIndex);
    const auto protocol = Proto(protocolIndex);
    const std::optional<ContainerConfig> config = m_settingsModels.build(container, protocol);
    if (!config)
        return;
    // Runs on the calling thread for every container type, then shares the ending of a server
    // update, including the reload of both models.
    finishConfigUpdate(m_installController->updateClientConfig(serverId, container, *config), serverId, container,
                       protocol, closePage);
}

void InstallUiController::finishConfigUpdate(ErrorCode error, const QString &serverId, DockerContainer container,
                                             Proto protocol, bool closePage)
{
    if (!succeeded(error))
        return;
    // Both models are reloaded from the stored record before the signal, so a page reacting to it
    // sees what was saved and not what was typed. On failure neither is touched and the user's
    // edits remain in the settings model.
    refreshProtocolsModel(serverId, container);
    loadProtocolSettings(serverId, container, protocol);
    emit updateContainerFinished(text("Settings updated successfully"), closePage);
}

void InstallUiController::updateProtocols(const QString &serverId, int containerIndex)
{
    if (isKnownContainer(containerIndex))
        refreshProtocolsModel(serverId, DockerContainer(containerIndex));
}

void InstallUiController::refreshProtocolsModel(const QString &serverId, DockerContainer container)
{
    // The protocols model is optional; without it there is nothing to refresh and the callers
    // carry on.
    if (!m_protocolsModel)
        return;
    ContainerConfig stored = m_serversController->getContainerConfig(serverId, container);
    // Set explicitly, so the model knows which container it shows whatever the stored
    // configuration holds in this field. loadProtocolSettings does the same for the settings
    // models.
    stored.container = container;
    m_protocolsModel->updateModel(stored);
}

void InstallUiController::openServerSettings(const QString &serverId, int containerIndex, int protocolIndex)
{
    if (isKnownContainer(containerIndex))
        loadProtocolSettings(serverId, DockerContainer(containerIndex), Proto(protocolIndex));
}

void InstallUiController::openClientSettings(const QString &serverId, int containerIndex, int protocolIndex)
{
    // Client and server pages are filled from the same stored configuration, so one loading path
    // serves both.
    openServerSettings(serverId, containerIndex, protocolIndex);
}

void InstallUiController::loadProtocolSettings(const QString &serverId, DockerContainer container, Proto protocol)
{
    ContainerConfig stored = m_serversController->getContainerConfig(serverId, container);
    stored.container = container;
    m_settingsModels.load(stored, protocol);
}

void InstallUiController::removeContainer(const QString &serverId, int containerIndex)
{
    if (!isKnownContainer(containerIndex))
        return;
    const auto container = DockerContainer(containerIndex);
    // Both names are fetched before the removal and copied into the handler, so the final message
    // needs no lookup once the container is gone.
    const QString serverName = m_serversController->getServerName(serverId);
    const QString containerName = ContainerProps::containerHumanNames().value(container);
    InstallController *installer = m_installController;
    auto work = [installer, serverId, container] { return installer->removeContainer(serverId, container); };
    // Other containers are removed on the calling thread and finish here, without the busy signal;
    // only the Xray kinds go on to the pool.
    if (!isXray(container)) {
        finishRemoval(work(), containerName, serverName);
        return;
    }
    emit serverIsBusy(true);
    runOnPool<ErrorCode>(std::move(work), [this, containerName, serverName](ErrorCode error) {
        emit serverIsBusy(false);
        finishRemoval(error, containerName, serverName);
    });
}

void InstallUiController::finishRemoval(ErrorCode error, const QString &containerName, const QString &serverName)
{
    if (succeeded(error))
        emit removeContainerFinished(text("%1 has been removed from the server '%2'").arg(containerName, serverName));
}

void InstallUiController::setContainerEnabled(const QString &serverId, int containerIndex, bool enabled)
{
    // The cast is unchecked, but only the three messenger proxies pass the next test, so any other
    // number is dropped without a signal.
    const auto container = DockerContainer(containerIndex);
    if (!isMessengerProxy(container))
        return;
    InstallController *installer = m_installController;
    emit serverIsBusy(true);
    runOnPool<ErrorCode>([installer, serverId, container,
                          enabled] { return installer->setContainerEnabled(serverId, container, enabled); },
                         [this, serverId, container, enabled](ErrorCode error) {
                             emit serverIsBusy(false);
                             finishEnabling(error, serverId, container, enabled);
                         });
}

void InstallUiController::finishEnabling(ErrorCode error, const QString &serverId, DockerContainer container,
                                         bool enabled)
{
    if (!succeeded(error))
        return;
    // Refreshed before the signal, so the protocols model already reflects the stored state when
    // the page learns of the new one.
    refreshProtocolsModel(serverId, container);
    emit setContainerEnabledFinished(enabled);
}

// Failure is not sent through installationErrorOccurred: status and error code travel in the same
// signal. A failed query thus arrives as status 3 with its code, and a successful one as the
// queried status with NoError.
void InstallUiController::refreshContainerStatus(const QString &serverId, int containerIndex)
{
    const auto container = DockerContainer(containerIndex);
    if (!isMessengerProxy(container))
        return;
    InstallController *installer = m_installController;
    using Answer = std::pair<ErrorCode, int>;
    runOnPool<Answer>(
        [installer, serverId, container] {
            int status = kContainerStatusUnknown;
            const ErrorCode error = installer->queryDockerContainerStatus(serverId, container, status);
            return Answer{error, error == ErrorCode::NoError ? status : kContainerStatusUnknown};
        },
        [this](const Answer &answer) { emit containerStatusRefreshed(answer.second, int(answer.first)); });
}

// TProxy is left out although it counts as a messenger proxy elsewhere. A failed query still emits
// the signal, with default-constructed values and no error code, so the page always gets an answer
// to an accepted request.
void InstallUiController::refreshContainerDiagnostics(const QString &serverId, int containerIndex, int port)
{
    const auto container = DockerContainer(containerIndex);
    if (container != DockerContainer::MtProxy && container != DockerContainer::Telemt)
        return;
    InstallController *installer = m_installController;
    runOnPool<DiagnosticsAnswer>(
        [installer, serverId, container, port] {
            DiagnosticsAnswer answer;
            answer.error = installer->queryContainerDiagnostics(serverId, container, port, answer.diagnostics);
            return answer;
        },
        [this](const DiagnosticsAnswer &answer) {
            // A failed query reports nothing it may have half read.
            const MtProxyContainerDiagnostics d =
                answer.error == ErrorCode::NoError ? answer.diagnostics : MtProxyContainerDiagnostics();
            emit containerDiagnosticsRefreshed(d.portReachable, d.upstreamReachable, d.clientsConnected,
                                               d.lastConfigRefresh, d.statsEndpoint);
        });
}

void InstallUiController::fetchContainerSecret(const QString &serverId, int containerIndex)
{
    const auto container = DockerContainer(containerIndex);
    if (!isMessengerProxy(container))
        return;
    InstallController *installer = m_installController;
    // The query yields only a string, so no error code is reported on this path; the string is
    // passed on exactly as received, even when empty.
    runOnPool<QString>(
        [installer, serverId, container] { return installer->fetchDockerContainerSecret(serverId, container); },
        [this](const QString &secret) { emit containerSecretFetched(secret); });
}

void InstallUiController::clearCachedProfile(const QString &serverId, int containerIndex)
{
    if (!isKnownContainer(containerIndex))
        return;
    const auto container = DockerContainer(containerIndex);
    // Containers of the Other service type are skipped silently: no call, no message, no refresh.
    if (ContainerProps::containerService(container) == ServiceType::Other)
        return;
    m_installController->clearCachedProfile(serverId, container);
    emit cachedProfileCleared(
        text("%1 cached profile cleared").arg(ContainerProps::containerHumanNames().value(container)));
    refreshProtocolsModel(serverId, container);
}

} // namespace corvel
