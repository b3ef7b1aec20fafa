#pragma once

#include <QObject>
#include <QRegularExpression>

#include "client/ui/controllers/pendingtasks.h"
#include "client/ui/controllers/protocolsettingsmodels.h"
#include "common/core/containers.h"
#include "common/core/errorcode.h"
#include "common/model/servercredentials.h"

namespace corvel {

class ConnectionController;
class CwgConfigModel;
class Ikev2ConfigModel;
class InstallController;
class MtProxyConfigModel;
class OpenVpnConfigModel;
class ProtocolsModel;
class ServersController;
class SettingsController;
class SftpConfigModel;
class Socks5ProxyConfigModel;
class TelemtConfigModel;
class TorConfigModel;
class TProxyConfigModel;
class UsersController;
class WireGuardConfigModel;
class XrayConfigModel;

// The window's handle on the user's own servers, published as
// "InstallController": it collects the SSH credentials of a new server,
// checks the login (asking for the passphrase of an encrypted key while the
// check waits), installs, scans, reboots, empties and removes servers through
// the install controller and turns the outcomes into translated messages.
// The default server or container moves only while no connection is up.
// It moves a container's settings between the stored record and the settings
// models the pages edit, and applies, removes, starts and stops containers;
// long work runs on the thread pool and answers on this object's thread.
class InstallUiController : public QObject
{
    Q_OBJECT
public:
    InstallUiController(InstallController *installController, ServersController *serversController,
                        SettingsController *settingsController, ProtocolsModel *protocolsModel,
                        UsersController *usersController, CwgConfigModel *cwgConfigModel,
                        WireGuardConfigModel *wireGuardConfigModel, OpenVpnConfigModel *openVpnConfigModel,
                        XrayConfigModel *xrayConfigModel, TorConfigModel *torConfigModel,
                        Ikev2ConfigModel *ikev2ConfigModel, SftpConfigModel *sftpConfigModel,
                        Socks5ProxyConfigModel *socks5ProxyConfigModel, MtProxyConfigModel *mtProxyConfigModel,
                        TelemtConfigModel *telemtConfigModel, TProxyConfigModel *tproxyConfigModel,
                        ConnectionController *connectionController, QObject *parent = nullptr);

    const ServerCredentials &processedServerCredentials() const { return m_processedServerCredentials; }

    // Blocks until the container operations running on the pool have ended;
    // they use the install controller, so this comes before it goes.
    void waitForPoolWork() { m_poolWork.waitForAll(); }
    qsizetype pendingPoolWork() const { return m_poolWork.pendingCount(); }

    // What a server answers instead of running commands when another user
    // must log in; matched untranslated, as the server sends it.
    static constexpr const char *kWrongUserAnswer = "Please login as the user";

public slots:
    void install(corvel::DockerContainer container, int port, corvel::TransportProto transportProto,
                 const QString &serverId);
    // "host:port" stores both; a host alone keeps the stored port. A port
    // text that is not 1-65535 is refused (false): the host, user and secret
    // are still stored, the previous port is kept.
    bool setProcessedServerCredentials(const QString &hostName, const QString &userName, const QString &secretData);
    void clearProcessedServerCredentials();
    void scanServerForInstalledContainers(const QString &serverId);
    void removeServer(const QString &serverId);
    void rebootServer(const QString &serverId);
    void removeAllContainers(const QString &serverId);
    QRegularExpression ipAddressRegExp();
    void mountSftpDrive(const QString &serverId, const QString &port, const QString &password,
                        const QString &userName);
    // Logs in with the processed credentials and runs the connection check;
    // false after an error signal or the wrong-user message.
    bool checkSshConnection();
    void setEncryptedPassphrase(const QString &passphrase);
    void addEmptyServer();
    // configValidated(false) without a default server; otherwise the
    // installer's validation answers.
    void validateConfig();

    // The container operations; container and protocol are DockerContainer
    // and Proto values, anything outside them is ignored.
    void updateServerConfig(const QString &serverId, int containerIndex, int protocolIndex, bool closePage = true);
    void updateClientConfig(const QString &serverId, int containerIndex, int protocolIndex, bool closePage = true);
    void updateProtocols(const QString &serverId, int containerIndex);
    void openServerSettings(const QString &serverId, int containerIndex, int protocolIndex);
    void openClientSettings(const QString &serverId, int containerIndex, int protocolIndex);
    void removeContainer(const QString &serverId, int containerIndex);
    void setContainerEnabled(const QString &serverId, int containerIndex, bool enabled);
    void refreshContainerStatus(const QString &serverId, int containerIndex);
    void refreshContainerDiagnostics(const QString &serverId, int containerIndex, int port);
    void fetchContainerSecret(const QString &serverId, int containerIndex);
    void clearCachedProfile(const QString &serverId, int containerIndex);

    int defaultPort(int protocolIndex);
    int getPortForInstall(int protocolIndex);
    int defaultTransportProto(int protocolIndex);
    bool defaultPortChangeable(int protocolIndex);
    bool defaultTransportProtoChangeable(int protocolIndex);

signals:
    void installContainerFinished(QString finishMessage, bool isServiceInstall);
    void installServerFinished(QString finishMessage);
    void updateContainerFinished(QString message, bool closePage);
    void scanServerFinished(bool isInstalledContainerFound);
    void rebootServerFinished(QString finishedMessage);
    void removeServerFinished(QString finishedMessage);
    void removeAllContainersFinished(QString finishedMessage);
    void removeContainerFinished(QString finishedMessage);
    void setContainerEnabledFinished(bool enabled);
    void containerStatusRefreshed(int status, int errorCode);
    void containerDiagnosticsRefreshed(bool portReachable, bool upstreamReachable, int clientsConnected,
                                       QString lastConfigRefresh, QString statsEndpoint);
    void containerSecretFetched(QString secret);
    void installationErrorOccurred(corvel::ErrorCode errorCode);
    void wrongInstallationUser(QString message);
    void serverAlreadyExists(int serverIndex);
    void passphraseRequestStarted();
    void passphraseRequestFinished();
    void serverIsBusy(bool isBusy);
    void cancelInstallation();
    void cachedProfileCleared(QString message);
    void apiConfigRemoved(QString message);
    void configValidated(bool isValid);

private:
    void installOnNewServer(DockerContainer container, int port, TransportProto transportProto);
    void installOnStoredServer(DockerContainer container, int port, TransportProto transportProto,
                               const QString &serverId);
    // The containers of the server's self-hosted record; -1 after reporting
    // InternalError when there is none.
    int containerCount(const QString &serverId);
    QString installedMessage(DockerContainer container, bool newlyInstalled) const;
    // Asks the window for the key's passphrase and waits for it, keeping
    // the window responsive.
    QString requestPassphrase();
    bool isConnected() const;
    // Emits the error when there is one; true when there was none.
    bool succeeded(ErrorCode error);

    // Runs the work on the global pool; the handler gets its result on this
    // object's thread through a watcher that goes once it has run.
    template<typename Result, typename Work, typename Handler>
    void runOnPool(Work work, Handler handler);
    void loadProtocolSettings(const QString &serverId, DockerContainer container, Proto protocol);
    void refreshProtocolsModel(const QString &serverId, DockerContainer container);
    void finishConfigUpdate(ErrorCode error, const QString &serverId, DockerContainer container, Proto protocol,
                            bool closePage);
    void finishRemoval(ErrorCode error, const QString &containerName, const QString &serverName);
    void finishEnabling(ErrorCode error, const QString &serverId, DockerContainer container, bool enabled);

    InstallController *m_installController;
    ServersController *m_serversController;
    SettingsController *m_settingsController;
    ProtocolsModel *m_protocolsModel;
    UsersController *m_usersController;
    ProtocolSettingsModels m_settingsModels;
    ConnectionController *m_connectionController;

    ServerCredentials m_processedServerCredentials;
    QString m_passphrase;
    bool m_passphraseDelivered = false;
    // The owner waits for these before the install controller goes
    // (waitForPoolWork); destroyed first, they are also waited for here.
    PendingTasks m_poolWork;
};

} // namespace corvel
