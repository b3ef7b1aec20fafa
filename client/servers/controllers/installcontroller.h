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

#include "client/remotehost/scriptlib/scriptvariables.h"
#include "client/servers/installers/mtproxycontainerdiagnostics.h"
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
// Every operation but the validation runs on its caller's thread (the GUI's
// or a pool task's) and blocks on SSH; each save after SSH work reads the
// record again and changes only what the operation changed, so an edit made
// meanwhile survives.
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

    // Whether the change from oldConfig to newConfig must rebuild the
    // container rather than reconfigure it.
    static bool needsReinstall(DockerContainer container, const ContainerConfig &oldConfig,
                               const ContainerConfig &newConfig);
    // Brings the server in step with changed settings of a container, by
    // reconfiguring or rebuilding it, and stores newConfig (with what the
    // server printed). A rebuilt VPN container's client goes: its revocation
    // is requested and the stored configuration keeps no client part.
    // Nothing is stored after an error.
    virtual ErrorCode updateServerConfig(const QString &serverId, DockerContainer container,
                                         const ContainerConfig &oldConfig, ContainerConfig &newConfig);
    // Stores client-side settings; sends nothing.
    virtual ErrorCode updateClientConfig(const QString &serverId, DockerContainer container,
                                         const ContainerConfig &config);
    // Makes sure the default container of the server holds a client part,
    // issuing the user's own client on a self-hosted server. Answers
    // configValidated (after validationErrorOccurred on failure) later, on
    // this object's thread.
    void validateConfig(const QString &serverId);
    // Forgets the stored client of a VPN container and asks for its
    // revocation on the server.
    void clearCachedProfile(const QString &serverId, DockerContainer container);

    // Removes the container (a messenger proxy with its data volume); the
    // default moves to the lowest remaining container.
    virtual ErrorCode removeContainer(const QString &serverId, DockerContainer container);
    // Removes every container, image, volume and network of the product
    // and its folder.
    virtual ErrorCode removeAllContainers(const QString &serverId);
    virtual ErrorCode rebootServer(const QString &serverId);
    // Starts or stops a messenger proxy and stores whether it is enabled.
    virtual ErrorCode setContainerEnabled(const QString &serverId, DockerContainer container, bool enabled);
    // 0 not found, 1 running, 2 stopped, 3 unknown (also on every failure).
    virtual ErrorCode queryDockerContainerStatus(const QString &serverId, DockerContainer container, int &status);
    // A messenger proxy's 32 hexadecimal digits; empty on any failure.
    virtual QString fetchDockerContainerSecret(const QString &serverId, DockerContainer container);
    virtual ErrorCode queryContainerDiagnostics(const QString &serverId, DockerContainer container, int port,
                                                MtProxyContainerDiagnostics &diagnostics);
    // This build has no drive mount: NotSupportedOnThisPlatform, nothing started.
    virtual ErrorCode mountSftpDrive(const ServerCredentials &credentials, const QString &port,
                                     const QString &password, const QString &userName);
    // The host name and ACME e-mail of the next TProxy installation only.
    void setTProxyInstallOptions(const QString &hostName, const QString &acmeEmail);

    // How long the destructor waits for each mount process to end.
    void setMountStopWait(std::chrono::milliseconds wait) { m_mountStopWait = wait; }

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
    // A value of the enumeration other than None.
    static bool isKnownContainer(DockerContainer container);
    // The self-hosted record of the id when its credentials are usable.
    std::optional<SelfHostedServerConfig> usableRecord(const QString &serverId) const;
    // Applies `change` to the self-hosted record as stored now and saves
    // it; `change` answers false to leave it as it is.
    bool saveRecordChange(const QString &serverId, const std::function<bool(SelfHostedServerConfig &)> &change);
    // Stores config for the container in the record as stored now.
    bool storeContainerConfig(const QString &serverId, DockerContainer container, const ContainerConfig &config);
    // The client part of the container dropped and saved; its revocation
    // requested with the configuration as it was.
    void dropAdminClient(const QString &serverId, DockerContainer container);
    // What a messenger proxy's clients read, put into its container (a
    // failure is logged, not answered); nothing for other kinds.
    static void uploadClientSettingsSnapshot(SshSession &session, const ServerCredentials &credentials,
                                             DockerContainer container, const ContainerConfig &config);
    // The validation's work, on a pool thread.
    ErrorCode validateOnPool(const QString &serverId);
    // Runs a command on the server of the record, output collected into
    // `output` when given.
    ErrorCode runOnServer(const SelfHostedServerConfig &record, const QString &command, QString *output = nullptr);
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
    std::atomic_bool m_cancelRequested = false;
    // Wakes the package-manager wait when a cancel comes.
    std::mutex m_cancelMutex;
    std::condition_variable m_cancelWake;
    std::chrono::milliseconds m_packageManagerInterval{10000};
    int m_packageManagerAttempts = 30;
    QString m_tproxyHostName;
    QString m_tproxyAcmeEmail;
    // Drive mounts started; none in this build.
    QList<std::shared_ptr<QProcess>> m_mountProcesses;
    std::chrono::milliseconds m_mountStopWait{30000};
};

} // namespace corvel
