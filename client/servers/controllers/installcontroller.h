#pragma once

#include <QObject>
#include <QString>

#include <QList>
#include <QMap>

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
#include "common/model/selfhostedserverconfig.h"
#include "common/model/servercredentials.h"

class QProcess;
class SecureAppSettingsRepository;
class SecureServersRepository;

namespace corvel {

class SshSession;

// Sets up and maintains containers on the user's own servers: installs a
// server or a container, finds what already runs on a server and keeps the
// stored record in step with it, each container with the user's own client.
// Every operation runs on its caller's thread and blocks on SSH. The
// maintenance of installed containers (removal, reboot, start and stop,
// status, secrets) is not built yet: those operations answer as a client
// without them, refused (InternalError, one log line) and storing nothing.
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
    // What the operations on an installed container do instead of refusing;
    // null refuses again. The caller keeps it alive.
    void setContainerOperationsStandIn(ContainerOperationsStandIn *operations) { m_containerOperations = operations; }

    // The name the user's own clients are announced with.
    static QString adminClientName();

    // Installs the container on a server that is not stored yet and stores
    // the server with every container found running there, each with the
    // user's own client; the requested one becomes the default. Nothing is
    // stored after an error. wasContainerInstalled: the container was new.
    virtual ErrorCode installServer(const ServerCredentials &credentials, DockerContainer container, int port,
                                    TransportProto transportProto, bool &wasContainerInstalled);
    // The same on a stored server: containers the record lacks are saved one
    // by one, so an error keeps those saved before it; the ones it holds and
    // its default container stay as they are.
    virtual ErrorCode installContainer(const QString &serverId, DockerContainer container, int port,
                                       TransportProto transportProto, bool &wasContainerInstalled);
    // Adds what runs on the stored server and the record lacks; saves once,
    // and nothing after an error.
    virtual ErrorCode scanServerForInstalledContainers(const QString &serverId);
    // The running containers of the product this client manages, each read
    // back from the server into installedContainers (replacing entries of
    // the same kind). A read-back that finds its container missing keeps
    // what was read; any other failure ends the scan with its code.
    ErrorCode getAlreadyInstalledContainers(const ServerCredentials &credentials,
                                            QMap<DockerContainer, ContainerConfig> &installedContainers,
                                            SshSession &session);
    // Stores a server without installing anything; sends nothing.
    virtual void addEmptyServer(const ServerCredentials &credentials);
    // A stored server of the user's own with usable credentials and the same
    // host and port (the user may differ): its list index, else -1.
    virtual bool isServerAlreadyExists(const ServerCredentials &credentials, int &serverIndex);
    // The configuration of a container that is not on the server yet, set
    // up there. A TProxy installation takes the options given before it and
    // clears them, whatever its outcome.
    ErrorCode installNewContainer(const ServerCredentials &credentials, DockerContainer container, int port,
                                  TransportProto transportProto, ContainerConfig &config);
    // Issues the user's own client of the container into config: none for
    // services, none for Xray that has one already, a new one otherwise.
    // NotSupportedOnThisPlatform for a kind without a configurator; on any
    // error config stays as it was.
    ErrorCode createAdminClientConfig(DockerContainer container, const ServerCredentials &credentials,
                                      ContainerConfig &config, SshSession &session);
    // Logs in and runs the connection check over SSH, its output in output.
    // An encrypted private key is decrypted first with the passphrase the
    // callback gives, and the credentials keep the decrypted key.
    ErrorCode checkSshConnection(ServerCredentials &credentials, QString &output,
                                 const std::function<QString()> &passphraseCallback);
    void clearCachedProfile(const QString &serverId, DockerContainer container);
    QString fetchDockerContainerSecret(const QString &serverId, DockerContainer container);
    ErrorCode mountSftpDrive(const ServerCredentials &credentials, const QString &port, const QString &password,
                             const QString &userName);
    ErrorCode queryContainerDiagnostics(const QString &serverId, DockerContainer container, int port,
                                        MtProxyContainerDiagnostics &diagnostics);
    ErrorCode queryDockerContainerStatus(const QString &serverId, DockerContainer container, int &status);
    ErrorCode rebootServer(const QString &serverId);
    ErrorCode removeAllContainers(const QString &serverId);
    ErrorCode removeContainer(const QString &serverId, DockerContainer container);
    ErrorCode setContainerEnabled(const QString &serverId, DockerContainer container, bool enabled);
    // The host name and ACME e-mail of the next TProxy installation only.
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
    // The self-hosted record of the id when its credentials are usable.
    std::optional<SelfHostedServerConfig> usableRecord(const QString &serverId) const;
    // What runs on the server, and the requested container set up there
    // when it is not among it.
    ErrorCode findOrInstall(const ServerCredentials &credentials, DockerContainer container, int port,
                            TransportProto transportProto, SshSession &session, ContainerConfigs &containers,
                            bool &wasContainerInstalled);
    // Asks for the user's own client of the container to be listed on the
    // server, when the container has one.
    void announceAdminClient(const QString &serverId, DockerContainer container, const ContainerConfig &config);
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
