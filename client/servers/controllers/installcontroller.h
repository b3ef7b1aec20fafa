#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

#include "client/servers/controllers/containeroperationsstandin.h"
#include "client/servers/installers/mtproxycontainerdiagnostics.h"
#include "common/core/containers.h"
#include "common/core/errorcode.h"
#include "common/model/containerconfig.h"
#include "common/model/servercredentials.h"

class SecureAppSettingsRepository;
class SecureServersRepository;

namespace corvel {

// Sets up and maintains containers on the user's own servers. The SSH login
// check is real. Until the installers are built the rest answers as a
// client without them: every operation
// that would touch a server or the stored list is refused (InternalError,
// one log line) and stores nothing; queries find nothing. The validation
// before connecting answers from the stored record alone, so a connection to
// a stored server can go on.
class InstallController : public QObject
{
    Q_OBJECT
public:
    InstallController(SecureServersRepository *serversRepository, SecureAppSettingsRepository *appSettingsRepository,
                      QObject *parent = nullptr);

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
    void serverIsBusy(bool isBusy);
    void clientRevocationRequested(QString serverId, ContainerConfig containerConfig, DockerContainer container);
    void clientAppendRequested(QString serverId, QString clientId, QString clientName, DockerContainer container);

private:
    ErrorCode refuse(const char *operation) const;
    // The secret holds a PEM private key rather than a password.
    static bool isPrivateKey(const QString &secretData);

    SecureServersRepository *m_serversRepository;
    SecureAppSettingsRepository *m_appSettingsRepository;
    ErrorCode m_standInError = ErrorCode::InternalError;
    std::optional<bool> m_standInValidation;
    StandInInstall m_standInInstall;
    std::optional<int> m_standInExistingServer;
    ContainerOperationsStandIn *m_containerOperations = nullptr;
    std::atomic_bool m_cancelRequested = false;
    QString m_tproxyHostName;
    QString m_tproxyAcmeEmail;
};

} // namespace corvel
