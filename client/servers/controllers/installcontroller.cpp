#include "client/servers/controllers/installcontroller.h"

#include <QDebug>
#include <QMetaObject>

#include "client/servers/controllers/serverscontroller.h"

namespace corvel {

InstallController::InstallController(SecureServersRepository *serversRepository,
                                     SecureAppSettingsRepository *appSettingsRepository, QObject *parent)
    : QObject(parent), m_serversRepository(serversRepository), m_appSettingsRepository(appSettingsRepository)
{
}

ErrorCode InstallController::refuse(const char *operation) const
{
    qWarning() << "InstallController:" << operation << "refused - server installation is not available";
    return m_standInError;
}

void InstallController::addEmptyServer(const ServerCredentials &)
{
    refuse("adding a server");
}

ErrorCode InstallController::checkSshConnection(ServerCredentials &, QString &output, const std::function<QString()> &)
{
    output.clear();
    return refuse("the connection check");
}

void InstallController::clearCachedProfile(const QString &, DockerContainer)
{
    refuse("clearing a stored profile");
}

QString InstallController::fetchDockerContainerSecret(const QString &, DockerContainer)
{
    return {};
}

ErrorCode InstallController::installServer(const ServerCredentials &, DockerContainer, int, TransportProto,
                                           bool &newlyInstalled)
{
    newlyInstalled = false;
    return refuse("installing a server");
}

ErrorCode InstallController::installContainer(const QString &, DockerContainer, int, TransportProto,
                                              bool &newlyInstalled)
{
    newlyInstalled = false;
    return refuse("installing a container");
}

bool InstallController::isServerAlreadyExists(const ServerCredentials &, int &existingServerIndex)
{
    existingServerIndex = -1;
    return false;
}

ErrorCode InstallController::mountSftpDrive(const ServerCredentials &, const QString &, const QString &,
                                            const QString &)
{
    return refuse("mounting a drive");
}

ErrorCode InstallController::queryContainerDiagnostics(const QString &, DockerContainer, int,
                                                       MtProxyContainerDiagnostics &diagnostics)
{
    diagnostics = MtProxyContainerDiagnostics();
    return refuse("the container diagnostics");
}

ErrorCode InstallController::queryDockerContainerStatus(const QString &, DockerContainer, int &status)
{
    status = 3; // unknown
    return refuse("the container status");
}

ErrorCode InstallController::rebootServer(const QString &)
{
    return refuse("rebooting a server");
}

ErrorCode InstallController::removeAllContainers(const QString &)
{
    return refuse("removing all containers");
}

ErrorCode InstallController::removeContainer(const QString &, DockerContainer)
{
    return refuse("removing a container");
}

ErrorCode InstallController::scanServerForInstalledContainers(const QString &)
{
    return refuse("scanning a server");
}

ErrorCode InstallController::setContainerEnabled(const QString &, DockerContainer, bool)
{
    return refuse("starting or stopping a container");
}

void InstallController::setTProxyInstallOptions(const QString &hostName, const QString &acmeEmail)
{
    m_tproxyHostName = hostName;
    m_tproxyAcmeEmail = acmeEmail;
}

ErrorCode InstallController::updateClientConfig(const QString &, DockerContainer, const ContainerConfig &)
{
    return refuse("storing a client configuration");
}

ErrorCode InstallController::updateServerConfig(const QString &, DockerContainer, const ContainerConfig &,
                                                const ContainerConfig &)
{
    return refuse("updating a server's settings");
}

void InstallController::validateConfig(const QString &serverId)
{
    bool valid = false;
    if (m_standInValidation) {
        valid = *m_standInValidation;
    } else {
        const auto record = readCommonRecord(*m_serversRepository, serverId);
        valid = record && !record->containers.isEmpty();
    }
    QMetaObject::invokeMethod(this, [this, valid] { emit configValidated(valid); }, Qt::QueuedConnection);
}

void InstallController::requestCancel()
{
    m_cancelRequested = true;
}

} // namespace corvel
