#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "common/model/serverdescription.h"

namespace corvel {

class ContainersModel;
class ServersController;
class ServersModel;
class SettingsController;

// The window's view of the server list: the descriptions of the last refresh,
// the default server, and the server and container a page is working on. It
// feeds the servers model and the two container models ("ContainersModel"
// for the processed server, "DefaultServerContainersModel" for the default
// one) and hands the few changes the window may make to the servers and
// settings controllers. Ids that are not cached answer empty or false.
class ServersUiController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString defaultServerId READ getDefaultServerId NOTIFY defaultServerIdChanged)
    Q_PROPERTY(QString defaultServerName READ getDefaultServerName NOTIFY defaultServerIdChanged)
    Q_PROPERTY(QString defaultServerDefaultContainerName READ getDefaultServerDefaultContainerName
                   NOTIFY defaultServerIdChanged)
    Q_PROPERTY(QString defaultServerDescriptionCollapsed READ getDefaultServerDescriptionCollapsed
                   NOTIFY defaultServerIdChanged)
    Q_PROPERTY(QString defaultServerImagePathCollapsed READ getDefaultServerImagePathCollapsed
                   NOTIFY defaultServerIdChanged)
    Q_PROPERTY(QString defaultServerDescriptionExpanded READ getDefaultServerDescriptionExpanded
                   NOTIFY defaultServerIdChanged)
    Q_PROPERTY(bool isDefaultServerDefaultContainerHasSplitTunneling
                   READ isDefaultServerDefaultContainerHasSplitTunneling NOTIFY defaultServerIdChanged)
    Q_PROPERTY(bool isDefaultServerFromApi READ isDefaultServerFromApi NOTIFY defaultServerIdChanged)
    Q_PROPERTY(bool defaultServerHasOutdatedCwgContainer READ defaultServerHasOutdatedCwgContainer
                   NOTIFY defaultServerIdChanged)
    Q_PROPERTY(QString processedServerId READ getProcessedServerId WRITE setProcessedServerId
                   NOTIFY processedServerIdChanged)
    Q_PROPERTY(int processedContainerIndex READ getProcessedContainerIndex WRITE setProcessedContainerIndex
                   NOTIFY processedContainerIndexChanged)
    Q_PROPERTY(bool processedServerIsPremium READ processedServerIsPremium NOTIFY processedServerIdChanged)
    Q_PROPERTY(bool hasServersFromGatewayApi READ hasServersFromGatewayApi NOTIFY hasServersFromGatewayApiChanged)
    Q_PROPERTY(bool isAdVisible READ isAdVisible NOTIFY defaultServerIdChanged)
    Q_PROPERTY(QString adHeader READ adHeader NOTIFY defaultServerIdChanged)
    Q_PROPERTY(QString adDescription READ adDescription NOTIFY defaultServerIdChanged)
    // "loading" while the stored list waits for the credential store,
    // "unreadable" while it cannot be read, "ready" otherwise.
    Q_PROPERTY(QString serverListState READ serverListState NOTIFY serverListStateChanged)

public:
    ServersUiController(ServersController *serversController, SettingsController *settingsController,
                        ServersModel *serversModel, ContainersModel *containersModel,
                        ContainersModel *defaultServerContainersModel, QObject *parent = nullptr);

    // Reads the list again: descriptions, models, the processed server (kept
    // only while it is still listed) and the signals that tell about it.
    void updateModel();

    // The flag of a server's country (backend servers only); empty when it
    // has none. The window's server list shows it per row.
    Q_INVOKABLE QString serverImagePath(const QString &serverId) const;

public slots:
    void removeServer(const QString &serverId);
    void removeServerAtIndex(int index);
    void editServerName(const QString &serverId, const QString &name);
    void setDefaultServer(const QString &serverId);
    void setDefaultServerAtIndex(int index);
    void setDefaultContainer(const QString &serverId, int containerIndex);
    void setDefaultContainerAtIndex(int index, int containerIndex);
    void toggleCorvelDns(bool enabled);
    void onDefaultServerChanged(const QString &defaultServerId);
    void setProcessedServerId(const QString &serverId);
    void setProcessedContainerIndex(int index);

    QString getDefaultServerId() const;
    QString getDefaultServerName() const;
    QString getDefaultServerDefaultContainerName() const;
    QString getDefaultServerDescriptionCollapsed() const;
    QString getDefaultServerDescriptionExpanded() const;
    QString getDefaultServerImagePathCollapsed() const;
    bool isDefaultServerDefaultContainerHasSplitTunneling() const;
    bool isDefaultServerFromApi() const;
    bool hasServerWithWriteAccess() const;
    bool serverHasOutdatedCwgContainer(const QString &serverId) const;
    bool defaultServerHasOutdatedCwgContainer() const;
    bool isContainerOutdatedCwg(int containerIndex) const;
    bool isProcessedContainerOutdatedCwg() const;

    QString serverName(const QString &serverId) const;
    QString serverHostName(const QString &serverId) const;
    int serverDefaultContainer(const QString &serverId) const;
    bool isServerFromApi(const QString &serverId) const;
    bool isServerCountrySelectionAvailable(const QString &serverId) const;
    bool isServerHasWriteAccess(const QString &serverId) const;
    bool serverHasInstalledContainers(const QString &serverId) const;
    QString serverAdEndpoint(const QString &serverId) const;
    bool isServerRenewalAvailable(const QString &serverId) const;
    bool isServerSubscriptionExpired(const QString &serverId) const;
    bool isServerSubscriptionExpiringSoon(const QString &serverId) const;

    QString getProcessedServerId() const { return m_processedServerId; }
    int getProcessedContainerIndex() const { return m_processedContainerIndex; }
    bool processedServerIsPremium() const;
    bool isDefaultServerCurrentlyProcessed() const;
    bool isProcessedServerHasWriteAccess() const;
    bool hasServersFromGatewayApi() const;
    bool isAdVisible() const;
    QString adHeader() const;
    QString adDescription() const;
    QString serverListState() const;

    QString getServerId(int index) const;
    int getServerIndexById(const QString &serverId) const;
    int getServersCount() const { return int(m_descriptions.size()); }
    // The service containers of the server at that row, by their short
    // names, sorted.
    QStringList getAllInstalledServicesName(int serverIndex) const;

signals:
    void errorOccurred(const QString &errorMessage);
    void finished(const QString &message);
    void defaultServerIdChanged(const QString &serverId);
    void processedServerIdChanged(const QString &serverId);
    void processedContainerIndexChanged(int index);
    void hasServersFromGatewayApiChanged();
    void serverListStateChanged();
    void updateApiCountryModel();

private:
    // The first cached description with that id, else the shared empty one.
    const ServerDescription &serverDescription(const QString &serverId) const;
    bool isCached(const QString &serverId) const { return getServerIndexById(serverId) >= 0; }
    // A backend server with a country choice asks for the country list;
    // any other server shows its containers.
    void showProcessedServer();
    void updateContainersModel();
    void updateDefaultServerContainersModel();

    ServersController *m_serversController;
    SettingsController *m_settingsController;
    ServersModel *m_serversModel;
    ContainersModel *m_containersModel;
    ContainersModel *m_defaultServerContainersModel;
    QList<ServerDescription> m_descriptions;
    QString m_serverListState; // as last told
    QString m_processedServerId;
    int m_processedContainerIndex = -1;
};

} // namespace corvel
