#pragma once

#include <QObject>
#include <QString>

#include <QList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "client/servers/controllers/containeroperationsstandin.h"
#include "client/servers/installers/mtproxycontainerdiagnostics.h"
#include "client/servers/scriptlib/scriptvariables.h"
#include "common/core/containers.h"
#include "common/core/errorcode.h"
#include "common/model/containerconfig.h"
#include "common/model/servercredentials.h"

class QProcess;
class SecureAppSettingsRepository;
class SecureServersRepository;

namespace corvel {

class SshSession;

// Sets up and maintains containers on the user's own servers. The SSH login
// check and the container set-up on a host are real. Until the install
// operations are built the rest answers as a client without them: every
// operation that would touch a server or the stored list is refused
// (InternalError, one log line) and stores nothing; queries find nothing.
// The validation before connecting answers from the stored record alone, so
// a connection to a stored server can go on.
class InstallController : public QObject
{
    Q_OBJECT
public:
    InstallController(SecureServersRepository *serversRepository, SecureAppSettingsRepository *appSettingsRepository,
                      QObject *parent = nullptr);
    ~InstallController() override;

    // Installs one container on the host, or rebuilds it (isUpdate): the
    // account and package-manager checks, Docker, the port check (first
    // installations only), the build, run, configuration and start. config
    // gets what the container printed. One SSH connection serves every step;
    // the first failing step's code ends it, and stored values that cannot
    // go into the commands are refused before anything is sent.
    ErrorCode runContainerSetup(const ServerCredentials &credentials, DockerContainer container,
                                ContainerConfig &config, bool isUpdate);
    ErrorCode configureContainerWorker(const ServerCredentials &credentials, DockerContainer container,
                                       ContainerConfig &config, SshSession &session);
    ErrorCode launchContainerStartScript(const ServerCredentials &credentials, DockerContainer container,
                                         ContainerConfig &config, SshSession &session);
    // The removal of a container (and of its data volume with withVolume).
    static QString composeRemoveScript(const ScriptVariables &vars, bool withVolume);
    // The values the configure script printed, put into config.
    static void applyConfigureOutput(DockerContainer container, ContainerConfig &config, const QString &output);

    // How long the package-manager wait pauses between its checks, and how
    // many busy checks it makes before it gives up.
    void setPackageManagerWait(std::chrono::milliseconds interval, int attempts);

    // What refused operations answer; tests script other answers.
    void setStandInError(ErrorCode error) { m_standInError = error; }
    // The validation's answer; without one, whether the stored server holds a
    // container configuration.
    void setStandInValidation(std::optional<bool> valid) { m_standInValidation = valid; }
    // What an installation or a scan does instead of refusing: the test's
    // call changes the stored list as the server's answer would and answers.
    using StandInInstall = std::function<ErrorCode(bool &newlyInstalled)>;
    void setStandInInstall(StandInInstall install) { m_standInInstall = std::move(install); }
    // The stored server a new installation would find again.
    void setStandInExistingServer(std::optional<int> index) { m_standInExistingServer = index; }
    // What the operations on an installed container do instead of refusing;
    // null refuses again. The caller keeps it alive.
    void setContainerOperationsStandIn(ContainerOperationsStandIn *operations) { m_containerOperations = operations; }

    void addEmptyServer(const ServerCredentials &credentials);
    // Logs in and runs the connection check over SSH, its output in output.
    // An encrypted private key is decrypted first with the passphrase the
    // callback gives, and the credentials keep the decrypted key.
    ErrorCode checkSshConnection(ServerCredentials &credentials, QString &output,
                                 const std::function<QString()> &passphraseCallback);
    void clearCachedProfile(const QString &serverId, DockerContainer container);
    QString fetchDockerContainerSecret(const QString &serverId, DockerContainer container);
    ErrorCode installServer(const ServerCredentials &credentials, DockerContainer container, int port,
                            TransportProto transportProto, bool &newlyInstalled);
    ErrorCode installContainer(const QString &serverId, DockerContainer container, int port,
                               TransportProto transportProto, bool &newlyInstalled);
    bool isServerAlreadyExists(const ServerCredentials &credentials, int &existingServerIndex);
    ErrorCode mountSftpDrive(const ServerCredentials &credentials, const QString &port, const QString &password,
                             const QString &userName);
    ErrorCode queryContainerDiagnostics(const QString &serverId, DockerContainer container, int port,
                                        MtProxyContainerDiagnostics &diagnostics);
    ErrorCode queryDockerContainerStatus(const QString &serverId, DockerContainer container, int &status);
    ErrorCode rebootServer(const QString &serverId);
    ErrorCode removeAllContainers(const QString &serverId);
    ErrorCode removeContainer(const QString &serverId, DockerContainer container);
    ErrorCode scanServerForInstalledContainers(const QString &serverId);
    ErrorCode setContainerEnabled(const QString &serverId, DockerContainer container, bool enabled);
    void setTProxyInstallOptions(const QString &hostName, const QString &acmeEmail);
    ErrorCode updateClientConfig(const QString &serverId, DockerContainer container, const ContainerConfig &config);
    ErrorCode updateServerConfig(const QString &serverId, DockerContainer container, const ContainerConfig &oldConfig,
                                 const ContainerConfig &newConfig);
    // Answers configValidated later, on this object's thread.
    void validateConfig(const QString &serverId);

    bool isCancelRequested() const { return m_cancelRequested; }

public slots:
    void requestCancel();
    void cancelInstallation() { requestCancel(); }

signals:
    void configValidated(bool isValid);
    void validationErrorOccurred(ErrorCode errorCode);
    // True from the package-manager wait's own thread on every busy check,
    // false from the caller's thread once the wait ended.
    void serverIsBusy(bool isBusy);
    void cancelInstallationRequested();
    void clientRevocationRequested(QString serverId, ContainerConfig containerConfig, DockerContainer container);
    void clientAppendRequested(QString serverId, QString clientId, QString clientName, DockerContainer container);

private:
    ErrorCode refuse(const char *operation) const;
    // The secret holds a PEM private key rather than a password.
    static bool isPrivateKey(const QString &secretData);

    // The steps of the container set-up.
    ErrorCode isUserInSudo(const ServerCredentials &credentials, SshSession &session);
    ErrorCode isServerDpkgBusy(const ServerCredentials &credentials, SshSession &session);
    ErrorCode installDockerWorker(const ServerCredentials &credentials, DockerContainer container,
                                  SshSession &session);
    ErrorCode isServerPortBusy(const ServerCredentials &credentials, DockerContainer container,
                               const ContainerConfig &config, SshSession &session);
    ErrorCode buildContainerWorker(const ServerCredentials &credentials, DockerContainer container,
                                   const ContainerConfig &config, SshSession &session);
    ErrorCode runContainerWorker(const ServerCredentials &credentials, DockerContainer container,
                                 ContainerConfig &config, SshSession &session);
    // The package-manager checks, on a pool thread.
    ErrorCode waitForPackageManager(const ServerCredentials &credentials, const QString &script,
                                    SshSession &session);

    SecureServersRepository *m_serversRepository;
    SecureAppSettingsRepository *m_appSettingsRepository;
    ErrorCode m_standInError = ErrorCode::InternalError;
    std::optional<bool> m_standInValidation;
    StandInInstall m_standInInstall;
    std::optional<int> m_standInExistingServer;
    ContainerOperationsStandIn *m_containerOperations = nullptr;
    std::atomic_bool m_cancelRequested = false;
    // Wakes the package-manager wait when a cancel comes.
    std::mutex m_cancelMutex;
    std::condition_variable m_cancelWake;
    std::chrono::milliseconds m_packageManagerInterval{10000};
    int m_packageManagerAttempts = 30;
    QString m_tproxyHostName;
    QString m_tproxyAcmeEmail;
    QList<std::shared_ptr<QProcess>> m_mountProcesses;
};

} // namespace corvel
