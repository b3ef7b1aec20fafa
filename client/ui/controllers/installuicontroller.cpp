#include "client/ui/controllers/installuicontroller.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

#include "client/connection/connectioncontroller.h"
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
    return QCoreApplication::translate("InstallUiController", source);
}
} // namespace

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
      m_cwgConfigModel(cwgConfigModel),
      m_wireGuardConfigModel(wireGuardConfigModel),
      m_openVpnConfigModel(openVpnConfigModel),
      m_xrayConfigModel(xrayConfigModel),
      m_torConfigModel(torConfigModel),
      m_ikev2ConfigModel(ikev2ConfigModel),
      m_sftpConfigModel(sftpConfigModel),
      m_socks5ProxyConfigModel(socks5ProxyConfigModel),
      m_mtProxyConfigModel(mtProxyConfigModel),
      m_telemtConfigModel(telemtConfigModel),
      m_tproxyConfigModel(tproxyConfigModel),
      m_connectionController(connectionController)
{
    connect(m_installController, &InstallController::configValidated, this, &InstallUiController::configValidated);
    connect(m_installController, &InstallController::validationErrorOccurred, this,
            &InstallUiController::installationErrorOccurred);
}

void InstallUiController::install(DockerContainer container, int port, TransportProto transportProto,
                                  const QString &serverId)
{
    if (serverId.isEmpty())
        installOnNewServer(container, port, transportProto);
    else
        installOnStoredServer(container, port, transportProto, serverId);
}

void InstallUiController::installOnNewServer(DockerContainer container, int port, TransportProto transportProto)
{
    int existingIndex = -1;
    if (m_installController->isServerAlreadyExists(m_processedServerCredentials, existingIndex)) {
        emit serverAlreadyExists(existingIndex);
        return;
    }
    bool newlyInstalled = false;
    if (!succeeded(m_installController->installServer(m_processedServerCredentials, container, port, transportProto,
                                                      newlyInstalled)))
        return;

    const QString serverId = m_serversController->getServerId(m_serversController->getServersCount() - 1);
    const int containers = containerCount(serverId);
    if (containers < 0)
        return;
    QString message = installedMessage(container, newlyInstalled);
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
    const int found = after - before;
    if ((newlyInstalled && found > 1) || (!newlyInstalled && found > 0))
        message += text("\nAlready installed containers were found on the server. All installed containers have been "
                      "added to the application");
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
    m_processedServerCredentials.hostName = hostName;
    if (hostName.contains(QLatin1Char(':'))) {
        m_processedServerCredentials.hostName = hostName.section(QLatin1Char(':'), 0, 0);
        bool isNumber = false;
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
    m_processedServerCredentials = ServerCredentials();
}

void InstallUiController::scanServerForInstalledContainers(const QString &serverId)
{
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
    succeeded(m_installController->mountSftpDrive(m_serversController->getServerCredentials(serverId), port, password,
                                                  userName));
}

bool InstallUiController::checkSshConnection()
{
    m_passphrase.clear();
    QString output;
    QPointer<InstallUiController> self(this);
    const ErrorCode error = m_installController->checkSshConnection(
        m_processedServerCredentials, output, [self] { return self ? self->requestPassphrase() : QString(); });
    if (!succeeded(error))
        return false;
    if (output.contains(QLatin1String(kWrongUserAnswer))) {
        emit wrongInstallationUser(output.remove(QLatin1Char('\n')));
        return false;
    }
    return true;
}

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
    m_passphrase = passphrase;
    m_passphraseDelivered = true;
    emit passphraseRequestFinished();
}

void InstallUiController::addEmptyServer()
{
    m_installController->addEmptyServer(m_processedServerCredentials);
    if (!isConnected()) {
        const QString serverId = m_serversController->getServerId(m_serversController->getServersCount() - 1);
        if (!serverId.isEmpty())
            m_serversController->setDefaultServer(serverId);
    }
    emit installServerFinished(text("Server added successfully"));
}

void InstallUiController::validateConfig()
{
    const QString serverId = m_serversController->getDefaultServerId();
    if (serverId.isEmpty()) {
        emit configValidated(false);
        return;
    }
    m_installController->validateConfig(serverId);
}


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
    return m_connectionController && m_connectionController->isConnected();
}

bool InstallUiController::succeeded(ErrorCode error)
{
    if (error != ErrorCode::NoError)
        emit installationErrorOccurred(error);
    return error == ErrorCode::NoError;
}

} // namespace corvel
