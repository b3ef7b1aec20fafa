#include "client/servers/controllers/installcontroller.h"

#include <QDebug>
#include <QMetaObject>
#include <QProcess>

#include "client/servers/controllers/serverscontroller.h"
#include "client/servers/ssh/sshsession.h"

namespace corvel {

InstallController::InstallController(SecureServersRepository *serversRepository,
                                     SecureAppSettingsRepository *appSettingsRepository, QObject *parent)
    : QObject(parent), m_serversRepository(serversRepository), m_appSettingsRepository(appSettingsRepository)
{
}

InstallController::~InstallController()
{
    for (const std::shared_ptr<QProcess> &mount : std::as_const(m_mountProcesses)) {
        mount->terminate();
        mount->waitForFinished(3000);
    }
}

ErrorCode InstallController::refuse(const char *operation) const
{
    qWarning() << "InstallController:" << operation << "refused - server installation is not available";
    return m_standInError;
}

ErrorCode InstallController::checkSshConnection(ServerCredentials &credentials, QString &output,
                                                 const std::function<QString()> &passphraseCallback)
{
    output.clear();
    SshSession session;
    if (isPrivateKey(credentials.secretData)) {
        if (!passphraseCallback)
            return ErrorCode::SshPrivateKeyError;
        QString decryptedKey;
        const ErrorCode error = session.getDecryptedPrivateKey(credentials, decryptedKey, passphraseCallback);
        if (error != ErrorCode::NoError)
            return error;
        // Later operations with these credentials must not ask again.
        credentials.secretData = decryptedKey;
    }
    ErrorCode error = ErrorCode::NoError;
    output = session.checkSshConnection(credentials, error);
    return error;
}

bool InstallController::isPrivateKey(const QString &secretData)
{
    return secretData.contains(QLatin1String("BEGIN")) && secretData.contains(QLatin1String("PRIVATE KEY"));
}

void InstallController::clearCachedProfile(const QString &serverId, DockerContainer container)
{
    if (m_containerOperations)
        m_containerOperations->clearCachedProfile(serverId, container);
    else
        refuse("clearing a stored profile");
}

QString InstallController::fetchDockerContainerSecret(const QString &serverId, DockerContainer container)
{
    return m_containerOperations ? m_containerOperations->fetchDockerContainerSecret(serverId, container) : QString();
}

ErrorCode InstallController::mountSftpDrive(const ServerCredentials &, const QString &, const QString &,
                                            const QString &)
{
    return refuse("mounting a drive");
}

ErrorCode InstallController::queryContainerDiagnostics(const QString &serverId, DockerContainer container, int port,
                                                       MtProxyContainerDiagnostics &diagnostics)
{
    diagnostics = MtProxyContainerDiagnostics();
    if (m_containerOperations)
        return m_containerOperations->queryContainerDiagnostics(serverId, container, port, diagnostics);
    return refuse("the container diagnostics");
}

ErrorCode InstallController::queryDockerContainerStatus(const QString &serverId, DockerContainer container,
                                                        int &status)
{
    status = 3; // unknown
    if (m_containerOperations)
        return m_containerOperations->queryDockerContainerStatus(serverId, container, status);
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

ErrorCode InstallController::removeContainer(const QString &serverId, DockerContainer container)
{
    if (m_containerOperations)
        return m_containerOperations->removeContainer(serverId, container);
    return refuse("removing a container");
}

ErrorCode InstallController::setContainerEnabled(const QString &serverId, DockerContainer container, bool enabled)
{
    if (m_containerOperations)
        return m_containerOperations->setContainerEnabled(serverId, container, enabled);
    return refuse("starting or stopping a container");
}

void InstallController::setTProxyInstallOptions(const QString &hostName, const QString &acmeEmail)
{
    m_tproxyHostName = hostName;
    m_tproxyAcmeEmail = acmeEmail;
}

ErrorCode InstallController::updateClientConfig(const QString &serverId, DockerContainer container,
                                                const ContainerConfig &config)
{
    if (m_containerOperations)
        return m_containerOperations->updateClientConfig(serverId, container, config);
    return refuse("storing a client configuration");
}

ErrorCode InstallController::updateServerConfig(const QString &serverId, DockerContainer container,
                                                const ContainerConfig &oldConfig, const ContainerConfig &newConfig)
{
    if (m_containerOperations)
        return m_containerOperations->updateServerConfig(serverId, container, oldConfig, newConfig);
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
    {
        const std::lock_guard lock(m_cancelMutex);
        m_cancelRequested = true;
    }
    m_cancelWake.notify_all();
}

} // namespace corvel
