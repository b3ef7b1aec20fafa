#include "common/settings/secureserversrepository.h"

#include "common/settings/secureqsettings.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QSet>

#include <algorithm>

using corvel::ServerConfigType;

const QString SecureServersRepository::kServersListKey = QStringLiteral("Servers/serversList");
const QString SecureServersRepository::kDefaultServerIdKey = QStringLiteral("Servers/defaultServerId");
const QString SecureServersRepository::kLegacyDefaultServerIndexKey = QStringLiteral("Servers/defaultServerIndex");

namespace {

bool isApiV2(ServerConfigType type) { return corvel::isApiV2ConfigType(type); }
bool isLegacyApi(ServerConfigType type) { return corvel::isLegacyApiConfigType(type); }
bool isSelfHosted(ServerConfigType type) { return type == ServerConfigType::SelfHosted; }
bool isNative(ServerConfigType type) { return type == ServerConfigType::Native; }
bool isThirdParty(ServerConfigType type) { return type == ServerConfigType::ThirdParty; }

// The classifier never reads "storageServerId": no copy without it is needed.
bool hasKind(const QJsonObject &record, ServerConfigType expectedKind)
{
    return expectedKind != ServerConfigType::Invalid && corvel::getConfigType(record) == expectedKind;
}

qint64 monotonicMs()
{
    static QElapsedTimer timer;
    static const bool started = (timer.start(), true);
    Q_UNUSED(started);
    return timer.elapsed();
}

} // namespace

SecureServersRepository::SecureServersRepository(SecureQSettings *settings, QObject *parent)
    : SecureServersRepository(settings, monotonicMs, InitialLoad::Now, parent)
{
}

SecureServersRepository::SecureServersRepository(SecureQSettings *settings, InitialLoad load, QObject *parent)
    : SecureServersRepository(settings, monotonicMs, load, parent)
{
}

SecureServersRepository::SecureServersRepository(SecureQSettings *settings, Clock clock, QObject *parent)
    : SecureServersRepository(settings, std::move(clock), InitialLoad::Now, parent)
{
}

SecureServersRepository::SecureServersRepository(SecureQSettings *settings, Clock clock, InitialLoad load,
                                                 QObject *parent)
    : QObject(parent), m_settings(settings), m_clock(std::move(clock))
{
    QMutexLocker lock(&m_mutex);
    m_settingsFileDamaged = !m_settings->damagedFileCopy().isEmpty();
    if (load == InitialLoad::WhenKeyArrives && m_settings->needsCredentialStoreToRead(kServersListKey)) {
        m_loadingInBackground = true;
        connect(m_settings, &SecureQSettings::encryptionKeyLookupFinished, this,
                &SecureServersRepository::finishLoadingInBackground, Qt::QueuedConnection);
        m_settings->lookUpEncryptionKeyInBackground();
        return;
    }
    // Whoever connects right after construction hears of it too.
    if (!loadAtStart())
        QMetaObject::invokeMethod(this, &SecureServersRepository::storedServersUnreadable, Qt::QueuedConnection);
}

// The lock is held. False when the list is unreadable.
bool SecureServersRepository::loadAtStart()
{
    const bool loaded = loadServers() == LoadOutcome::Loaded;
    if (m_settingsFileDamaged)
        m_storedListUnreadable = true;
    if (m_storedListUnreadable)
        return false;
    // The repaired default is stored at every start (a write only when it
    // differs), unless the list could not be read: then its default stays as
    // stored too.
    if (loaded && (!m_settings->contains(kDefaultServerIdKey)
                   || m_settings->value(kDefaultServerIdKey).toString() != m_list.defaultId()))
        saveDefaultServerId(m_list.defaultId());
    return true;
}

// The credential store has answered the background look-up, or given up: the
// list is read now when the key came, and reported unreadable otherwise
// without asking the store again here (reads try again later, as for any
// unreadable list).
void SecureServersRepository::finishLoadingInBackground()
{
    bool readable = false;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_loadingInBackground)
            return;
        m_loadingInBackground = false;
        disconnect(m_settings, &SecureQSettings::encryptionKeyLookupFinished, this,
                   &SecureServersRepository::finishLoadingInBackground);
        if (m_settings->isEncryptionKeyLoaded()) {
            readable = loadAtStart();
        } else {
            qCritical() << "SecureServersRepository: the credential store gave no key; the stored server list "
                           "is kept as it is";
            m_list = ServerList();
            m_storedListUnreadable = true;
            m_nextRetryMs = m_clock() + kRetryIntervalMs;
        }
    }
    if (readable)
        emit storedServersLoaded();
    else
        emit storedServersUnreadable();
}

std::optional<ServerList> SecureServersRepository::readStoredList() const
{
    const QString storedDefault = m_settings->value(kDefaultServerIdKey, QString()).toString();
    const int legacyIndex = m_settings->value(kLegacyDefaultServerIndexKey, 0).toInt();
    if (!m_settings->contains(kServersListKey))
        return ServerList::fromStored({}, storedDefault, legacyIndex);

    const QVariant stored = m_settings->value(kServersListKey, QByteArray());
    if (!stored.isValid())
        return std::nullopt;
    const QByteArray json = stored.toByteArray();
    if (QByteArrayView(json).trimmed().isEmpty())
        return ServerList::fromStored({}, storedDefault, legacyIndex);
    return ServerList::fromStoredText(json, storedDefault, legacyIndex);
}

SecureServersRepository::LoadOutcome SecureServersRepository::loadServers()
{
    if (std::optional<ServerList> list = readStoredList()) {
        m_list = std::move(*list);
        m_storedListUnreadable = false;
        return LoadOutcome::Loaded;
    }
    qCritical() << "SecureServersRepository: the stored server list cannot be read; it is kept as it is";
    m_list = ServerList();
    m_storedListUnreadable = true;
    m_nextRetryMs = m_clock() + kRetryIntervalMs; // just tried
    return LoadOutcome::Unreadable;
}

// Reads may load a list that could not be read before: the list the user sees
// comes back once the credential store answers again, without a change.
void SecureServersRepository::refreshIfUnreadable() const
{
    if (m_storedListUnreadable)
        const_cast<SecureServersRepository *>(this)->retryUnreadableList();
}

// At most once per retry interval, never waiting for a store that hangs, and
// only while the key is missing: bytes that the key in memory cannot read stay
// unreadable. The lock is held; the news is queued so that no reader sees the
// list change under its feet.
void SecureServersRepository::retryUnreadableList()
{
    if (m_settingsFileDamaged || m_settings->isEncryptionKeyLoaded())
        return;
    if (m_clock() < m_nextRetryMs)
        return;
    m_nextRetryMs = m_clock() + kRetryIntervalMs;
    if (!m_settings->isEncryptionAvailableWithoutWaiting() || loadServers() != LoadOutcome::Loaded)
        return;
    qInfo() << "SecureServersRepository: the stored server list is readable again";
    QMetaObject::invokeMethod(this, &SecureServersRepository::storedServersRecovered, Qt::QueuedConnection);
}

void SecureServersRepository::invalidateCache()
{
    LoadOutcome outcome;
    {
        QMutexLocker lock(&m_mutex);
        if (m_loadingInBackground)
            return; // the load under way reads what is stored now
        outcome = loadServers();
    }
    if (outcome == LoadOutcome::Unreadable)
        emit storedServersUnreadable();
}

// Before a change is stored over a list that could not be read: read it again
// (the credential store may be back); when the store still cannot encrypt,
// refuse; when it can but the stored bytes are damaged, keep them aside first.
bool SecureServersRepository::makeWritable(bool *recovered)
{
    *recovered = false;
    // Not read yet: a change now would be stored over servers not seen.
    if (m_loadingInBackground)
        return false;
    if (!m_storedListUnreadable)
        return true;
    if (m_settingsFileDamaged) {
        // The whole file as it was is kept beside it.
        m_settingsFileDamaged = false;
        m_storedListUnreadable = false;
        return true;
    }
    if (loadServers() == LoadOutcome::Loaded) {
        *recovered = true;
        return true;
    }
    if (!m_settings->isEncryptionAvailable())
        return false;
    if (!m_settings->preserveStoredValue(kServersListKey, SecureQSettings::kUnreadableServersListKey))
        return false;
    qCritical() << "SecureServersRepository: the unreadable server list was kept under"
                << SecureQSettings::kUnreadableServersListKey;
    m_storedListUnreadable = false;
    return true;
}

bool SecureServersRepository::saveServers(const ServerList &list)
{
    // Compact: every change rewrites the whole list, and readers parse it.
    // The list and its default reach the file together, or neither does.
    return m_settings->setValues({{kServersListKey, list.toStoredText()}, {kDefaultServerIdKey, list.defaultId()}});
}

bool SecureServersRepository::saveDefaultServerId(const QString &id)
{
    return m_settings->setValue(kDefaultServerIdKey, id);
}

// Every change of the list: edit it, store it, and take the edit back when
// the store refused it, so memory never holds what the store refused. The
// edit returns false to leave the list as it is. Nothing here copies the
// list, so a change costs the whole-list write and no more.
bool SecureServersRepository::commitEdit(const std::function<bool(ServerList &)> &edit)
{
    bool recovered = false;
    bool stored = false;
    bool failed = false;
    {
        QMutexLocker lock(&m_mutex);
        if (makeWritable(&recovered)) {
            m_list.beginChange();
            if (edit(m_list)) {
                stored = saveServers(m_list);
                failed = !stored;
            }
            if (stored) {
                m_list.keepChange();
                m_list.markStored();
            } else {
                m_list.undoChange();
            }
        } else {
            failed = true;
        }
    }
    if (recovered)
        emit storedServersRecovered();
    if (failed)
        emit saveFailed();
    return stored;
}

bool SecureServersRepository::clearServers()
{
    return commitEdit([](ServerList &list) {
        list.clear();
        return true;
    });
}

QString SecureServersRepository::addServer(const QString &requestedId, const QJsonObject &record,
                                           ServerConfigType expectedKind)
{
    QString id;
    const bool stored = commitEdit([&](ServerList &list) {
        id = list.uniqueId(requestedId);
        if (!hasKind(record, expectedKind) || list.contains(id))
            return false;
        list.append(id, record);
        return true;
    });
    if (stored)
        emit serverAdded(id);
    return id;
}

bool SecureServersRepository::editServer(const QString &id, const QJsonObject &record, ServerConfigType expectedKind)
{
    const bool stored = commitEdit([&](ServerList &list) {
        if (!hasKind(record, expectedKind) || !list.contains(id))
            return false;
        list.replace(id, record);
        return true;
    });
    if (stored)
        emit serverEdited(id);
    return stored;
}

bool SecureServersRepository::updateServer(const QString &id, ServerConfigType expectedKind,
                                           const std::function<bool(QJsonObject &record)> &change)
{
    const bool stored = commitEdit([&](ServerList &list) {
        if (!list.contains(id) || list.index().kind(id) != expectedKind)
            return false;
        QJsonObject record = list.record(id);
        if (!change(record) || !hasKind(record, expectedKind))
            return false;
        list.replace(id, record);
        return true;
    });
    if (stored)
        emit serverEdited(id);
    return stored;
}

bool SecureServersRepository::removeServer(const QString &id)
{
    bool defaultMoved = false;
    int position = -1;
    QString newDefault;
    const bool stored = commitEdit([&](ServerList &list) {
        if (!list.contains(id))
            return false;
        const QString oldDefault = list.defaultId();
        const int oldDefaultIndex = list.defaultIndex();
        position = list.remove(id);
        newDefault = list.defaultId();
        // Removing a server in front of the default moves it too.
        defaultMoved = newDefault != oldDefault || list.defaultIndex() != oldDefaultIndex;
        return true;
    });
    if (!stored)
        return false;
    if (defaultMoved)
        emit defaultServerChanged(newDefault);
    emit serverRemoved(id, position);
    return true;
}

bool SecureServersRepository::setDefaultServer(const QString &id)
{
    bool recovered = false;
    bool changed = false;
    bool failed = false;
    {
        QMutexLocker lock(&m_mutex);
        if (!makeWritable(&recovered)) {
            failed = true;
        } else if (m_list.count() > 0 && m_list.contains(id) && m_list.defaultId() != id) {
            changed = saveDefaultServerId(id);
            failed = !changed;
            if (changed)
                m_list.setDefaultId(id);
        }
    }
    if (recovered)
        emit storedServersRecovered();
    if (failed)
        emit saveFailed();
    if (changed)
        emit defaultServerChanged(id);
    return changed;
}

int SecureServersRepository::serversCount() const
{
    QMutexLocker lock(&m_mutex);
    refreshIfUnreadable();
    return m_list.count();
}

QStringList SecureServersRepository::serverIds() const
{
    QMutexLocker lock(&m_mutex);
    refreshIfUnreadable();
    return m_list.ids();
}

QString SecureServersRepository::defaultServerId() const
{
    QMutexLocker lock(&m_mutex);
    refreshIfUnreadable();
    return m_list.defaultId();
}

QString SecureServersRepository::serverIdAt(int index) const
{
    QMutexLocker lock(&m_mutex);
    refreshIfUnreadable();
    return m_list.ids().value(index);
}

int SecureServersRepository::indexOfServerId(const QString &id) const
{
    QMutexLocker lock(&m_mutex);
    refreshIfUnreadable();
    return m_list.indexOf(id);
}

ServerConfigType SecureServersRepository::serverConfigType(const QString &id) const
{
    QMutexLocker lock(&m_mutex);
    refreshIfUnreadable();
    return m_list.index().kind(id);
}

QList<SecureServersRepository::ListedServer> SecureServersRepository::listedServers() const
{
    QMutexLocker lock(&m_mutex);
    refreshIfUnreadable();
    QList<ListedServer> listed;
    listed.reserve(m_list.count());
    for (const QString &id : m_list.ids()) {
        const std::optional<StoredServerFacts> facts = m_list.index().facts(id);
        if (facts)
            listed.append({id, facts->kind, facts->revision});
    }
    return listed;
}

// Only the record asked for is read, and only when it is of the kind asked for.
template<typename Config>
std::optional<Config> SecureServersRepository::typedServer(const QString &id,
                                                           bool (*kindMatches)(ServerConfigType)) const
{
    QJsonObject record;
    {
        QMutexLocker lock(&m_mutex);
        refreshIfUnreadable();
        if (!m_list.contains(id) || !kindMatches(m_list.index().kind(id)))
            return std::nullopt;
        record = m_list.record(id);
    }
    return Config::fromJson(record);
}

std::optional<corvel::ApiV2ServerConfig> SecureServersRepository::apiV2Server(const QString &id) const
{
    return typedServer<corvel::ApiV2ServerConfig>(id, isApiV2);
}

std::optional<corvel::LegacyApiV1ServerConfig> SecureServersRepository::legacyApiV1Server(const QString &id) const
{
    return typedServer<corvel::LegacyApiV1ServerConfig>(id, isLegacyApi);
}

std::optional<corvel::SelfHostedServerConfig> SecureServersRepository::selfHostedServer(const QString &id) const
{
    return typedServer<corvel::SelfHostedServerConfig>(id, isSelfHosted);
}

std::optional<corvel::NativeServerConfig> SecureServersRepository::nativeServer(const QString &id) const
{
    return typedServer<corvel::NativeServerConfig>(id, isNative);
}

std::optional<corvel::ThirdPartyServerConfig> SecureServersRepository::thirdPartyServer(const QString &id) const
{
    return typedServer<corvel::ThirdPartyServerConfig>(id, isThirdParty);
}

QString SecureServersRepository::nextAvailableServerName() const
{
    // The prefix ends in a space, never in a digit.
    const QString prefix = tr("Server") + QLatin1Char(' ');
    QMutexLocker lock(&m_mutex);
    return prefix + QString::number(m_list.index().firstFreeNumber(prefix));
}

QStringList SecureServersRepository::gatewayServersWithCrc(int crc) const
{
    QMutexLocker lock(&m_mutex);
    // Each position is looked up once: a look-up walks the list.
    QList<std::pair<int, QString>> positioned;
    for (const QString &id : m_list.index().gatewayIdsWithCrc(crc))
        positioned.append({m_list.indexOf(id), id});
    std::sort(positioned.begin(), positioned.end());
    QStringList ids;
    for (const auto &entry : positioned)
        ids.append(entry.second);
    return ids;
}

bool SecureServersRepository::isStoredListUnreadable() const
{
    QMutexLocker lock(&m_mutex);
    return m_storedListUnreadable;
}

bool SecureServersRepository::isLoadingStoredList() const
{
    QMutexLocker lock(&m_mutex);
    return m_loadingInBackground;
}
