#pragma once

#include <functional>

#include "common/model/apiv2serverconfig.h"
#include "common/model/legacyapiv1serverconfig.h"
#include "common/model/nativeserverconfig.h"
#include "common/model/selfhostedserverconfig.h"
#include "common/model/serverconfigtype.h"
#include "common/model/thirdpartyserverconfig.h"
#include "common/settings/serverlist.h"

#include <QMutex>
#include <QObject>

#include <optional>

class SecureQSettings;

// The client's list of servers, stored encrypted in the settings store: an
// ordered list of server records with stable ids and a default server. Every
// change is stored before it is kept in memory; a stored list that cannot be
// read is never overwritten by a list that lacks it, and it is read again once
// the credential store answers. Safe to call from any thread.
class SecureServersRepository : public QObject
{
    Q_OBJECT

public:
    static const QString kServersListKey;
    static const QString kDefaultServerIdKey;
    static const QString kLegacyDefaultServerIndexKey;

    // A server as the list holds it now: its revision changes with every
    // write or reload of its record, so whatever was worked out from the
    // record may be kept while the revision stays.
    struct ListedServer
    {
        QString id;
        corvel::ServerConfigType kind = corvel::ServerConfigType::Invalid;
        quint64 revision = 0;
    };

    // Milliseconds of a monotonic clock; tests pass their own.
    using Clock = std::function<qint64()>;
    // How often, at most, reads try again to load a list that could not be read.
    static constexpr qint64 kRetryIntervalMs = 5000;

    // When the stored list is read: at construction, or, when reading it now
    // would wait for the credential store, once the store has answered on a
    // thread of its own, so that the window is built and answers meanwhile.
    enum class InitialLoad { Now, WhenKeyArrives };

    explicit SecureServersRepository(SecureQSettings *settings, QObject *parent = nullptr);
    SecureServersRepository(SecureQSettings *settings, InitialLoad load, QObject *parent = nullptr);
    SecureServersRepository(SecureQSettings *settings, Clock clock, QObject *parent = nullptr);
    SecureServersRepository(SecureQSettings *settings, Clock clock, InitialLoad load, QObject *parent = nullptr);

    // Reads the stored list again (after a restored backup).
    void invalidateCache();
    // False when the empty list could not be stored.
    bool clearServers();

    // Returns the id chosen for the record. When nothing was stored (wrong
    // kind, store refused) the id names no server, or is empty when the list
    // could not be written at all: serverConfigType(id) tells.
    QString addServer(const QString &requestedId, const QJsonObject &record, corvel::ServerConfigType expectedKind);
    // Each is true when the change was made and stored.
    bool editServer(const QString &id, const QJsonObject &record, corvel::ServerConfigType expectedKind);
    // Reads the stored record and stores what `change` made of it in one
    // step, so that a change made meanwhile from another thread is kept.
    // Nothing changes when the record is absent or of another kind, when
    // `change` answers false or leaves a record of another kind.
    bool updateServer(const QString &id, corvel::ServerConfigType expectedKind,
                      const std::function<bool(QJsonObject &record)> &change);
    bool removeServer(const QString &id);
    bool setDefaultServer(const QString &id);

    int serversCount() const;
    QStringList serverIds() const;
    QString defaultServerId() const;
    QString serverIdAt(int index) const;
    int indexOfServerId(const QString &id) const;
    // Invalid for an unknown id.
    corvel::ServerConfigType serverConfigType(const QString &id) const;
    // Every server in list order, read at once.
    QList<ListedServer> listedServers() const;

    std::optional<corvel::ApiV2ServerConfig> apiV2Server(const QString &id) const;
    std::optional<corvel::LegacyApiV1ServerConfig> legacyApiV1Server(const QString &id) const;
    std::optional<corvel::SelfHostedServerConfig> selfHostedServer(const QString &id) const;
    std::optional<corvel::NativeServerConfig> nativeServer(const QString &id) const;
    std::optional<corvel::ThirdPartyServerConfig> thirdPartyServer(const QString &id) const;

    QString nextAvailableServerName() const;
    // The gateway servers whose stored "crc" is this, in list order.
    QStringList gatewayServersWithCrc(int crc) const;

    // True while a stored list exists that could not be read; changes are then
    // refused until it can be read again, or until it is kept aside. Also true
    // after a start on a settings file that could not be read whole, until
    // the first change is stored (the file's copy is kept aside).
    bool isStoredListUnreadable() const;
    // True while the list waits for the credential store (InitialLoad::WhenKeyArrives):
    // reads see no servers and changes are refused until it is loaded.
    bool isLoadingStoredList() const;

signals:
    void serverAdded(QString serverId);
    void serverEdited(QString serverId);
    void serverRemoved(QString serverId, int removedIndex);
    void defaultServerChanged(QString defaultServerId);
    // Also emitted, queued, after a construction that found the list unreadable.
    void storedServersUnreadable();
    // The stored list became readable again and has been loaded.
    void storedServersRecovered();
    // The list left to load once the credential store answered is loaded.
    // When it could not be read, storedServersUnreadable() comes instead.
    void storedServersLoaded();
    // A change could not be stored (the settings file or the credential store
    // refused it); nothing changed.
    void saveFailed();

protected:
    // The whole-list write every change ends in; its cost is the store's,
    // and measurements of the rest take it apart.
    virtual bool saveServers(const ServerList &list);

private:
    enum class LoadOutcome { Loaded, Unreadable };

    LoadOutcome loadServers();
    bool loadAtStart();
    void finishLoadingInBackground();
    std::optional<ServerList> readStoredList() const;
    bool makeWritable(bool *recovered);
    void refreshIfUnreadable() const;
    void retryUnreadableList();
    bool commitEdit(const std::function<bool(ServerList &)> &edit);
    bool saveDefaultServerId(const QString &id);
    template<typename Config>
    std::optional<Config> typedServer(const QString &id, bool (*kindMatches)(corvel::ServerConfigType)) const;

    SecureQSettings *m_settings;
    const Clock m_clock;
    mutable QMutex m_mutex; // guards the fields below
    ServerList m_list;
    bool m_storedListUnreadable = false;
    // The settings file was copied aside at start: nothing to read again.
    bool m_settingsFileDamaged = false;
    qint64 m_nextRetryMs = 0;
    bool m_loadingInBackground = false;
};
