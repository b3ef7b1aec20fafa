#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "client/servers/controllers/serverdescriptioncache.h"
#include "common/core/containers.h"
#include "common/model/apiv2serverconfig.h"
#include "common/model/containerconfig.h"
#include "common/model/selfhostedserverconfig.h"
#include "common/model/servercredentials.h"
#include "common/model/serverdescription.h"

class SecureAppSettingsRepository;
class SecureServersRepository;

namespace corvel {

// The part every kind shares of a stored record, read by the reader of its
// kind (legacy backend records included); nothing for an unknown id, a kind
// without a reader or a record that cannot be read.
std::optional<ServerConfig> readCommonRecord(const SecureServersRepository &servers, const QString &serverId);

// The UI controllers' way to the stored server list: it keeps nothing of its
// own and, for every server, picks the reader and writer of the record's kind.
// Unknown ids and unreadable records give neutral answers (empty text, None,
// empty map, default configuration, empty credentials, false).
class ServersController : public QObject
{
    Q_OBJECT
public:
    // Repairs a default id that names no stored server.
    ServersController(SecureServersRepository *serversRepository, SecureAppSettingsRepository *appSettingsRepository,
                      QObject *parent = nullptr);

    int getServersCount() const;
    // The stored list is still waiting for the credential store / cannot be read.
    bool isStoredListLoading() const;
    bool isStoredListUnreadable() const;
    QString getServerId(int index) const;
    QString getDefaultServerId() const;
    void setDefaultServer(const QString &serverId);
    void removeServer(const QString &serverId);

    // One row per readable server of a known kind, in list order. Only the
    // records written since the last call are read and described again.
    QList<ServerDescription> getServerDescriptions(bool useCorvelDns) const;
    QString getServerName(const QString &serverId) const;
    // True only when the repository stored the new name.
    bool editServerName(const QString &serverId, const QString &name);

    DockerContainer getDefaultContainer(const QString &serverId) const;
    void setDefaultContainer(const QString &serverId, DockerContainer container);
    ContainerConfigs getServerContainersMap(const QString &serverId) const;
    ContainerConfig getContainerConfig(const QString &serverId, DockerContainer container) const;
    ServerCredentials getServerCredentials(const QString &serverId) const;
    std::optional<SelfHostedServerConfig> getSelfHostedServerConfig(const QString &serverId) const;
    std::optional<ApiV2ServerConfig> getApiV2ServerConfig(const QString &serverId) const;
    bool hasInstalledVpnContainers(const QString &serverId) const;
    bool isServerFromApiAlreadyExists(const QString &userCountryCode, const QString &serviceType,
                                      const QString &serviceProtocol) const;

    // The time the subscription flags of backend servers are judged at.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<ServerConfig> commonRecord(const QString &serverId) const
    {
        return readCommonRecord(*m_serversRepository, serverId);
    }
    // Applies the edit to the record of its kind and hands it back to the
    // repository; false for kinds that cannot be written, an absent record or
    // a write the repository refused.
    bool editRecord(const QString &serverId, const std::function<void(ServerConfig &)> &edit,
                    const std::function<void(ApiV2ServerConfig &)> &gatewayEdit);

    SecureServersRepository *m_serversRepository;
    SecureAppSettingsRepository *m_appSettingsRepository;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    mutable ServerDescriptionCache m_descriptions;
};

} // namespace corvel
