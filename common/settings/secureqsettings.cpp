#include "common/settings/secureqsettings.h"

#include "common/settings/cryptoutils.h"
#include "common/settings/inisettingsguard.h"
#include "common/settings/legacysettingsmigration.h"
#include "common/settings/settingsfilesnapshot.h"
#include "common/settings/settingslocation.h"
#include "platform/credentials/credentialstore.h"
#include "platform/credentials/keychaincredentialstore.h"
#include "platform/files/replacedfilehold.h"
#include "platform/files/writerlockfile.h"

#include <QByteArrayList>
#include <cerrno>
#include <QDataStream>
#include <QtEndian>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <thread>

const QString SecureQSettings::kKeyEntry = QStringLiteral("settingsKeyTag");
const QString SecureQSettings::kIvEntry = QStringLiteral("settingsIvTag");
const QByteArray SecureQSettings::kMagic = QByteArrayLiteral("EncData");
const QString SecureQSettings::kEncryptedFlagKey = QStringLiteral("Conf/encrypted");
const QString SecureQSettings::kUnreadableServersListKey = QStringLiteral("Servers/unreadableServersList");

namespace {
constexpr int kSecretSize = 32;
constexpr int kDeferredFlushMs = 100;
// How long a write waits for another writer of the file (QSettings waits
// without end).
constexpr int kFileLockWaitMs = 10000;
const QString kInstallationUuidKey = QStringLiteral("Conf/installationUuid");
const QString kServersListKey = QStringLiteral("Servers/serversList");
const QString kDefaultServerIdKey = QStringLiteral("Servers/defaultServerId");
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Where the native settings are an INI file with case-sensitive keys (not the
// registry of Windows, nor the property lists of macOS).
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
constexpr bool kNativeIsIniFile = true;
#else
constexpr bool kNativeIsIniFile = false;
#endif

QString timeStamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
}

// A list that loads: JSON text of an array, or nothing at all.
bool isReadableList(const QVariant &value)
{
    if (!value.isValid())
        return false;
    const QByteArray json = value.toByteArray();
    return json.trimmed().isEmpty() || QJsonDocument::fromJson(json).isArray();
}
// The stream form of a QVariant holding a byte array, as QDataStream writes
// it (type id, null flag 0, length, bytes; big-endian), taken over without a
// copy; nothing for any other form, which QDataStream then reads.
std::optional<QByteArray> takeStreamedByteArray(QByteArray &plaintext)
{
    constexpr qsizetype kHeaderSize = 4 + 1 + 4;
    if (plaintext.size() < kHeaderSize)
        return std::nullopt;
    const auto *header = reinterpret_cast<const uchar *>(plaintext.constData());
    const quint32 typeId = qFromBigEndian<quint32>(header);
    const quint32 length = qFromBigEndian<quint32>(header + 5);
    if (typeId != QMetaType::QByteArray || header[4] != 0 || qsizetype(length) != plaintext.size() - kHeaderSize)
        return std::nullopt;
    // Removing from the front of an unshared array only moves its start.
    plaintext.remove(0, kHeaderSize);
    return std::move(plaintext);
}

// What QDataStream writes for a QVariant. A byte array (the server list) is
// written here as it does (type id, null flag 0, length, bytes; big-endian),
// so that its megabytes are copied once.
QByteArray streamedForm(const QVariant &value)
{
    QByteArray streamed;
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        // A null array and one too long for a 32-bit length have forms of
        // their own.
        if (!bytes.isNull() && bytes.size() < qsizetype(0xfffffffe)) {
            constexpr qsizetype kHeaderSize = 4 + 1 + 4;
            streamed.resize(kHeaderSize + bytes.size());
            auto *header = reinterpret_cast<uchar *>(streamed.data());
            qToBigEndian<quint32>(QMetaType::QByteArray, header);
            header[4] = 0;
            qToBigEndian<quint32>(quint32(bytes.size()), header + 5);
            std::copy(bytes.cbegin(), bytes.cend(), streamed.begin() + kHeaderSize);
            return streamed;
        }
    }
    QDataStream stream(&streamed, QIODevice::WriteOnly);
    stream << value;
    return streamed;
}

} // namespace

// What a background look-up reaches the store through: it may end after the
// store is gone.
struct SecureQSettings::LookupOwner
{
    QMutex mutex;
    SecureQSettings *store = nullptr; // guarded by the mutex; null once the store is gone
};

struct SecureQSettings::Secret
{
    QString entry;
    QByteArray *cache;
    const char *generateFailed;
    const char *storeFailed;
};

SecureQSettings::SecureQSettings(const QString &organization, const QString &application, QObject *parent,
                                 bool encryptionEnabled)
    : SecureQSettings(organization, application, std::make_shared<KeychainCredentialStore>(KeychainCredentialStore::kCredentialService),
                      parent, encryptionEnabled)
{
}

SecureQSettings::SecureQSettings(const QString &organization, const QString &application,
                                 std::shared_ptr<CredentialStore> credentials, QObject *parent,
                                 bool encryptionEnabled)
    : QObject(parent),
      m_organization(organization),
      m_application(application),
      m_encryptedKeys{kServersListKey},
      m_backupKeyPrefixes{QStringLiteral("Conf/"), QStringLiteral("Servers/")},
      m_encryptionEnabled(encryptionEnabled),
      m_credentials(std::move(credentials)),
      m_lookupOwner(std::make_shared<LookupOwner>())
{
    m_lookupOwner->store = this;
    m_fileName = locateSettingsFile();
    setAsideUnreadableValues();
    takeSnapshot();
    keepDamagedFileAside();
    // Made before anyone writes it, this store or other code of the client.
    ensureOwnerOnlyFile();
    migrateFromLegacyOrganisation(organization, application);
    convertPlainValues();
}

SecureQSettings::~SecureQSettings()
{
    QMutexLocker lock(&m_lookupOwner->mutex);
    m_lookupOwner->store = nullptr;
}

// QSettings writes its changes out from an event on its own thread; writes may
// come from any thread, so that flush takes the store's lock like every other
// access. While another thread holds the lock (possibly waiting for the
// credential store) the flush is put off instead of blocking this thread.
bool SecureQSettings::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_settings.get() || event->type() != QEvent::UpdateRequest)
        return QObject::eventFilter(watched, event);
    if (!m_mutex.try_lock()) {
        QSettings *settings = m_settings.get();
        QTimer::singleShot(kDeferredFlushMs, settings, [settings] {
            QCoreApplication::postEvent(settings, new QEvent(QEvent::UpdateRequest));
        });
        return true;
    }
    ensureOwnerOnlyFile();
    m_settings->sync();
    m_mutex.unlock();
    return true;
}

void SecureQSettings::migrateFromLegacyOrganisation(const QString &organization, const QString &application)
{
    if (organization != corvel::kSettingsOrganization || application != corvel::kSettingsApplication)
        return;
    QSettings legacy(corvel::kLegacySettingsOrganization, corvel::kSettingsApplication);
    // The legacy files are never changed: one QSettings cannot read is not migrated.
    if (kNativeIsIniFile
        && !corvel::areUserSettingsFilesReadable(corvel::kLegacySettingsOrganization, corvel::kSettingsApplication)) {
        qWarning() << "KYVPN settings migration skipped: the earlier settings hold values that cannot be read";
        return;
    }
    if (legacy.allKeys().isEmpty())
        return;
    // The migration reads and writes the file through QSettings.
    m_snapshot.reset();
    if (corvel::migrateLegacySettings(settings(), legacy) == corvel::LegacyMigrationResult::Failed)
        qWarning() << "KYVPN settings migration could not be completed; original settings retained";
}

QSettings &SecureQSettings::settings()
{
    if (!m_settings)
        openSettings();
    return *m_settings;
}

// Also reopened from whatever thread writes: the settings object joins the
// store's thread, where its flush events are filtered.
void SecureQSettings::openSettings()
{
    m_settings.reset();
    m_settings = std::make_unique<QSettings>(m_organization, m_application);
    m_settings->moveToThread(thread());
    m_settings->installEventFilter(this);
}

// Where QSettings keeps the file, found without opening it there (QSettings
// reads and splits the whole file as soon as it is made): the settings of a
// neighbouring application name lie in the same folder, with the same
// extension.
QString SecureQSettings::locateSettingsFile()
{
    if (!kNativeIsIniFile)
        return settings().fileName();
    const QFileInfo neighbour(QSettings(m_organization, m_application + QStringLiteral(".neighbour")).fileName());
    return neighbour.dir().filePath(m_application + QLatin1Char('.') + neighbour.suffix());
}

// QSettings also reads the organisation's file and the system's files for
// keys this file lacks; when any of them holds a key, reads go through it.
bool SecureQSettings::readsOtherFilesToo()
{
    const QSettings organisation(m_organization, m_application + QStringLiteral(".neighbour"));
    const QSettings system(QSettings::NativeFormat, QSettings::SystemScope, m_organization, m_application);
    return !organisation.allKeys().isEmpty() || !system.allKeys().isEmpty();
}

void SecureQSettings::takeSnapshot()
{
    m_snapshot.reset();
    if (!kNativeIsIniFile || readsOtherFilesToo())
        return;
    if (std::optional<SettingsFileSnapshot> snapshot = SettingsFileSnapshot::read(m_fileName))
        m_snapshot = std::make_unique<SettingsFileSnapshot>(std::move(*snapshot));
}

// The snapshot while the file holds what it was read from. Only reads come
// from it: every write goes through QSettings and ends it. A file another
// writer changed is read again.
const SettingsFileSnapshot *SecureQSettings::currentSnapshot()
{
    if (m_snapshot && !m_snapshot->isCurrent())
        takeSnapshot();
    return m_snapshot.get();
}

// QSettings once the snapshot is gone, up to date with the file: it reads
// a file another writer changed again only when it is synced.
QSettings &SecureQSettings::currentSettings()
{
    settings().sync();
    return settings();
}

bool SecureQSettings::storedContains(const QString &key)
{
    if (const SettingsFileSnapshot *snapshot = currentSnapshot())
        return snapshot->values().contains(key);
    return currentSettings().contains(key);
}

QVariant SecureQSettings::storedValue(const QString &key)
{
    if (const SettingsFileSnapshot *snapshot = currentSnapshot())
        return snapshot->values().value(key);
    return currentSettings().value(key);
}

QStringList SecureQSettings::storedKeys()
{
    if (const SettingsFileSnapshot *snapshot = currentSnapshot())
        return snapshot->values().keys();
    return currentSettings().allKeys();
}

// The file holds the servers' credentials (encrypted) and the user's settings:
// it is made owner-only before Qt first writes it, and Qt keeps the mode of an
// existing file when it replaces it.
void SecureQSettings::ensureOwnerOnlyFile() const
{
    if (!kNativeIsIniFile)
        return;
    const QString &path = m_fileName;
    QFile file(path);
    if (file.exists()) {
        if (file.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser))
            file.setPermissions(kOwnerOnly);
        return;
    }
    ensureOwnerOnlyFolder();
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly))
        file.close();
}

// A folder made for the file is the owner's alone, whatever the umask.
void SecureQSettings::ensureOwnerOnlyFolder() const
{
    const QString folder = QFileInfo(m_fileName).absolutePath();
    if (QFileInfo::exists(folder))
        return;
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Writes the file without QSettings when the writer can give the bytes
// QSettings would write: the file's values with the changes, under QSettings'
// own lock, into a temporary file that replaces the old one once synced. That
// sync is the write's only one: the lock file keeps running writers apart and
// is not synced itself (writerlockfile.h).
// Nothing when QSettings has to write (another writer's file it cannot read
// here, a value of a type the writer does not cover); false when the file did
// not take the change, which then leaves the old file and memory as they were.
std::optional<bool> SecureQSettings::writeOwnFile(const QList<RawChange> &changes)
{
    if (!kNativeIsIniFile)
        return std::nullopt;
    ensureOwnerOnlyFolder();
    corvel::platform::WriterLockFile lock(m_fileName + QStringLiteral(".lock"));
    const corvel::platform::Result<bool> locked = lock.tryLock(kFileLockWaitMs);
    if (!locked) {
        qCritical().noquote() << "SecureQSettings: the settings file's lock cannot be taken; the change is not written:"
                              << QString::fromStdString(locked.failure().text());
        return false;
    }
    if (!*locked) {
        qCritical() << "SecureQSettings: another writer holds the settings file; the change is not written";
        return false;
    }
    // Read again under the lock: another writer may have changed the file.
    if (!m_snapshot || !m_snapshot->isCurrent())
        takeSnapshot();
    if (!m_snapshot)
        return std::nullopt;
    QMap<QString, QVariant> values = m_snapshot->values();
    for (const RawChange &change : changes) {
        if (change.second)
            values.insert(change.first, *change.second);
        else
            values.remove(change.first);
    }
    const std::optional<QByteArrayList> pieces = m_writer.serializeInPieces(values);
    if (!pieces)
        return std::nullopt;
    QSaveFile file(m_fileName);
    file.setDirectWriteFallback(false);
    const auto writeAll = [&file, &pieces] {
        return std::all_of(pieces->cbegin(), pieces->cend(),
                           [&file](const QByteArray &piece) { return file.write(piece) == piece.size(); });
    };
    // Its time is set once every byte is in (see SettingsFileSnapshot::markWrite).
    std::optional<qint64> marked;
    const auto writeAllMarked = [&] {
        if (!writeAll() || !file.flush())
            return false;
        marked = SettingsFileSnapshot::markWrite(file.handle(), m_fileName);
        return true;
    };
    corvel::platform::ReplacedFileHold replaced(m_fileName);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly) || !writeAllMarked() || !file.commit()) {
        qCritical() << "SecureQSettings: the settings file did not take the change:" << file.errorString();
        return false;
    }
    replaced.releaseInBackground();
    m_snapshot = std::make_unique<SettingsFileSnapshot>(
            SettingsFileSnapshot::written(m_fileName, std::move(values), *pieces, marked));
    // Its view of the file is stale now; it is opened afresh when needed.
    m_settings.reset();
    return true;
}

// Writes what is pending to the file; false when the file did not take it.
bool SecureQSettings::commit()
{
    ensureOwnerOnlyFile();
    settings().sync();
    return settings().status() == QSettings::NoError;
}

void SecureQSettings::applyRaw(const RawChange &change)
{
    if (change.second)
        settings().setValue(change.first, *change.second);
    else
        settings().remove(change.first);
}

// Applies the changes and writes them out. When the file does not take them,
// the previous stored forms are put back, so memory keeps what the file holds.
bool SecureQSettings::writeRaw(const QList<RawChange> &changes)
{
    if (const std::optional<bool> written = writeOwnFile(changes))
        return *written;
    // The settings' status keeps its first error: after one, they are opened
    // afresh, so that this write is judged by its own outcome.
    if (m_settings && m_settings->status() != QSettings::NoError)
        openSettings();
    QList<RawChange> previous;
    previous.reserve(changes.size());
    for (const RawChange &change : changes) {
        previous.append({change.first, storedContains(change.first)
                                               ? std::optional<QVariant>(storedValue(change.first))
                                               : std::nullopt});
    }
    m_snapshot.reset();
    for (const RawChange &change : changes)
        applyRaw(change);
    if (commit())
        return true;
    qCritical() << "SecureQSettings: the settings file did not take the change; it is undone";
    for (auto it = previous.crbegin(); it != previous.crend(); ++it)
        applyRaw(*it);
    return false;
}

// A value QSettings would read without bounds (a forged count in a
// "@Variant" makes it ask for over a hundred gigabytes, which ends a process
// where a failed allocation throws) is damage: before anything reads the
// files with QSettings, the file is copied aside as any damaged file is, and
// the value taken out of it. The organisation's file is read for keys this
// one lacks, and is kept to the same rule.
void SecureQSettings::setAsideUnreadableValues()
{
    if (!kNativeIsIniFile)
        return;
    m_damagedFileCopy = corvel::setAsideUnreadableSettingsValues(m_fileName);
    corvel::setAsideUnreadableSettingsValues(
            QSettings(QSettings::NativeFormat, QSettings::UserScope, m_organization).fileName());
}

// A file that exists but cannot be read whole is copied next to itself before
// anything writes over it, unless it was already for its unreadable values. A
// file Qt could not parse is then written back with what it did parse, so
// that later writes are judged by their own outcome.
void SecureQSettings::keepDamagedFileAside()
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0 || !looksDamaged(file))
        return;
    file.close();
    if (m_damagedFileCopy.isEmpty()) {
        const QString copy = file.fileName() + QStringLiteral(".unreadable-") + timeStamp();
        if (!QFile::copy(file.fileName(), copy)) {
            qCritical() << "SecureQSettings: the damaged settings file could not be copied aside";
            return;
        }
        QFile::setPermissions(copy, kOwnerOnly);
        m_damagedFileCopy = copy;
        qCritical() << "SecureQSettings: the settings file could not be read whole; it was copied to" << copy;
    }
    if (settings().status() != QSettings::NoError)
        rewriteParsedContent();
}

// Not parsable, garbage, cut off in the middle of a line, a default server
// named without any server list, or the server list's keys under another
// group (its section header damaged).
bool SecureQSettings::looksDamaged(QFile &file)
{
    // The snapshot reads only files QSettings reads without a format error.
    if ((!currentSnapshot() && settings().status() == QSettings::FormatError) || storedKeys().isEmpty())
        return true;
    if (file.seek(file.size() - 1) && file.read(1) != "\n")
        return true;
    if (storedContains(kServersListKey))
        return false;
    return !storedValue(kDefaultServerIdKey).toString().isEmpty() || hasServersKeysElsewhere();
}

// A key of the servers' group outside it: its header line was damaged, and
// the keys below it read as another group's.
bool SecureQSettings::hasServersKeysElsewhere()
{
    const QString listName = kServersListKey.section(QLatin1Char('/'), -1);
    const QString defaultName = kDefaultServerIdKey.section(QLatin1Char('/'), -1);
    const QStringList keys = storedKeys();
    return std::any_of(keys.cbegin(), keys.cend(), [&](const QString &key) {
        if (key == kServersListKey || key == kDefaultServerIdKey)
            return false;
        const QString name = key.section(QLatin1Char('/'), -1);
        return name == listName || name == defaultName;
    });
}

void SecureQSettings::rewriteParsedContent()
{
    m_snapshot.reset();
    QList<RawChange> parsed;
    const QStringList keys = settings().allKeys();
    for (const QString &key : keys)
        parsed.append({key, settings().value(key)});
    settings().clear();
    for (const RawChange &change : parsed)
        applyRaw(change);
    ensureOwnerOnlyFile();
    settings().sync();
    openSettings();
}

QString SecureQSettings::damagedFileCopy() const
{
    return m_damagedFileCopy;
}

// Stores plain values of the encrypted keys (from versions that stored them in
// the clear) in their encrypted form. It is marked done only when every value
// was converted, so a start without the credential store tries again later.
void SecureQSettings::convertPlainValues()
{
    if (!m_encryptionEnabled || storedValue(kEncryptedFlagKey).toBool())
        return;

    bool allConverted = true;
    const QStringList keys = storedKeys();
    for (const QString &key : keys) {
        if (!isEncryptedKey(key) || isEncryptedForm(storedValue(key)))
            continue;
        const QVariant plain = value(key);
        if (!plain.isValid() || !setValue(key, plain)) {
            qWarning() << "SecureQSettings: a plain value could not be encrypted yet; conversion retried at next start";
            allConverted = false;
        }
    }
    if (allConverted)
        writeRaw({{kEncryptedFlagKey, QVariant(true)}});
}

bool SecureQSettings::isEncryptedKey(const QString &key) const
{
    return m_encryptedKeys.contains(key, Qt::CaseSensitive);
}

bool SecureQSettings::isDeviceLocalKey(const QString &key)
{
    return key == kInstallationUuidKey || key.startsWith(kUnreadableServersListKey);
}

bool SecureQSettings::isEncryptedForm(const QVariant &raw)
{
    return raw.typeId() == QMetaType::QByteArray && raw.toByteArray().startsWith(kMagic);
}

QVariant SecureQSettings::value(const QString &key, const QVariant &defaultValue)
{
    QMutexLocker lock(&m_mutex);
    if (const auto cached = m_cache.constFind(key); cached != m_cache.cend())
        return *cached;
    if (!storedContains(key))
        return defaultValue;

    QVariant result = storedValue(key);
    if (!result.isValid())
        qWarning() << "SecureQSettings::value invalid QVariant value";

    if (isEncryptedForm(result)) {
        bool keyMissing = false;
        result = decryptStoredValue(result.toByteArray(), &keyMissing);
        // Without the key nothing is known about the value yet: ask again next time.
        if (keyMissing)
            return {};
    }
    m_cache.insert(key, result);
    return result;
}

QVariant SecureQSettings::decryptStoredValue(const QByteArray &stored, bool *keyMissing)
{
    const QByteArray key = getEncKey();
    const QByteArray iv = key.isEmpty() ? QByteArray() : getEncIv();
    if (key.isEmpty() || iv.isEmpty()) {
        qCritical() << "SecureQSettings::setValue Decryption requested, but key is empty";
        *keyMissing = true;
        return {};
    }

    // Megabytes for a long server list: read in place, not copied.
    const QByteArray ciphertext =
        QByteArray::fromRawData(stored.constData() + kMagic.size(), stored.size() - kMagic.size());
    QByteArray plaintext = CryptoUtils::decryptAes256Cbc(ciphertext, key, iv);
    if (plaintext.isEmpty() && !ciphertext.isEmpty())
        qCritical() << "error when decrypting the settings value";
    if (std::optional<QByteArray> bytes = takeStreamedByteArray(plaintext))
        return QVariant(std::move(*bytes));

    QDataStream stream(plaintext);
    QVariant result;
    stream >> result;
    if (!result.isValid() || stream.status() != QDataStream::Ok) {
        qWarning() << "SecureQSettings::value settings decryption failed";
        return {};
    }
    return result;
}

bool SecureQSettings::setValue(const QString &key, const QVariant &value)
{
    return setValues({{key, value}});
}

bool SecureQSettings::setValues(const QList<std::pair<QString, QVariant>> &values)
{
    QMutexLocker lock(&m_mutex);
    return writeValues(values);
}

// Writes the values in their stored forms, with any raw copies, all at once;
// the cache follows only what the file took.
bool SecureQSettings::writeValues(const QList<std::pair<QString, QVariant>> &values, QList<RawChange> rawCopies)
{
    QList<RawChange> changes = std::move(rawCopies);
    for (const auto &[key, value] : values) {
        // The next start would take such a value for damage.
        if (!corvel::isReadableSettingsValue(value)) {
            qWarning().noquote() << "SecureQSettings: a value of" << key << "would not read back; nothing written";
            return false;
        }
        std::optional<QVariant> stored = storedForm(key, value);
        if (!stored)
            return false;
        changes.append({key, std::move(stored)});
    }
    if (!writeRaw(changes))
        return false;
    for (const RawChange &change : changes)
        m_cache.remove(change.first);
    for (const auto &[key, value] : values)
        m_cache.insert(key, value);
    return true;
}

// What the file holds for a value; nothing when it cannot be encrypted.
std::optional<QVariant> SecureQSettings::storedForm(const QString &key, const QVariant &value)
{
    if (!m_encryptionEnabled || !isEncryptedKey(key))
        return value;
    const QByteArray stored = encryptValue(key, value);
    if (stored.isEmpty())
        return std::nullopt;
    return QVariant(stored);
}

QByteArray SecureQSettings::encryptValue(const QString &settingsKey, const QVariant &value)
{
    const QByteArray key = getEncKey();
    const QByteArray iv = key.isEmpty() ? QByteArray() : getEncIv();
    if (key.isEmpty() || iv.isEmpty()) {
        qCritical() << "SecureQSettings::setValue Encryption required, but key is empty";
        return {};
    }

    const QByteArray stored = m_encryptors[settingsKey].encryptBehind(kMagic, streamedForm(value), key, iv);
    if (stored.isEmpty()) {
        qCritical() << "error when encrypting the settings value";
        return {};
    }
    return stored;
}

bool SecureQSettings::contains(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    return storedContains(key);
}

bool SecureQSettings::isEncryptionAvailable()
{
    QMutexLocker lock(&m_mutex);
    return !getEncKey().isEmpty() && !getEncIv().isEmpty();
}

bool SecureQSettings::isEncryptionKeyLoaded()
{
    QMutexLocker lock(&m_mutex);
    return !m_key.isEmpty() && !m_iv.isEmpty();
}

bool SecureQSettings::needsCredentialStoreToRead(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    if (isEncryptionKeyLoaded() || m_cache.contains(key) || !storedContains(key))
        return false;
    return isEncryptedForm(storedValue(key));
}

void SecureQSettings::lookUpEncryptionKeyInBackground()
{
    QMutexLocker lock(&m_mutex);
    if (m_lookingUp)
        return; // the running look-up tells when it ends
    if (isEncryptionKeyLoaded()) {
        QMetaObject::invokeMethod(this, &SecureQSettings::encryptionKeyLookupFinished, Qt::QueuedConnection);
        return;
    }
    m_lookingUp = true;
    // Detached: a store that hangs must hold up neither this store's end nor
    // the application's. The thread keeps what it uses alive itself.
    std::thread([credentials = m_credentials, owner = m_lookupOwner] {
        // A secret, when the store answered with one.
        const auto secret = [&credentials](const QString &entry) {
            const corvel::platform::Result<std::optional<QByteArray>> read = credentials->read(entry);
            return read && *read ? **read : QByteArray();
        };
        const QByteArray key = secret(kKeyEntry);
        const QByteArray iv = key.isEmpty() ? QByteArray() : secret(kIvEntry);
        QMutexLocker ownerLock(&owner->mutex);
        SecureQSettings *store = owner->store;
        if (!store)
            return;
        {
            QMutexLocker storeLock(&store->m_mutex);
            store->m_lookingUp = false;
            if (!iv.isEmpty() && !store->isEncryptionKeyLoaded()) {
                store->m_key = key;
                store->m_iv = iv;
            }
        }
        emit store->encryptionKeyLookupFinished();
    }).detach();
}

bool SecureQSettings::isEncryptionAvailableWithoutWaiting()
{
    QMutexLocker lock(&m_mutex);
    if (isEncryptionKeyLoaded())
        return true;
    if (m_lookingUp || m_credentials->isAwaitingAnswer())
        return false;
    return !getEncKey().isEmpty() && !getEncIv().isEmpty();
}

bool SecureQSettings::preserveStoredValue(const QString &key, const QString &recoveryKey)
{
    QMutexLocker lock(&m_mutex);
    if (!storedContains(key))
        return false;
    const QVariant raw = storedValue(key);
    const QString target = freeRecoveryKey(recoveryKey, raw);
    if (target.isEmpty())
        return true;
    if (!writeRaw({{target, raw}}))
        return false;
    m_cache.remove(target);
    return true;
}

// The key a copy of these stored bytes goes to: the base key while it is free,
// else the base key with a time stamp; empty when the same bytes are kept
// already.
QString SecureQSettings::freeRecoveryKey(const QString &base, const QVariant &raw)
{
    const QStringList keys = storedKeys();
    for (const QString &key : keys) {
        if (key.startsWith(base) && storedValue(key) == raw)
            return {};
    }
    if (!storedContains(base))
        return base;
    const QString stamped = base + QLatin1Char('-') + timeStamp();
    QString candidate = stamped;
    for (int n = 2; storedContains(candidate); ++n)
        candidate = stamped + QLatin1Char('-') + QString::number(n);
    return candidate;
}

// A server list is stored, but it does not read as a list.
bool SecureQSettings::isStoredListUnreadable()
{
    return storedContains(kServersListKey) && !isReadableList(value(kServersListKey));
}

QByteArray SecureQSettings::backupAppConfig()
{
    QMutexLocker lock(&m_mutex);
    QJsonObject backup;
    const QStringList keys = storedKeys();
    for (const QString &key : keys) {
        if (isDeviceLocalKey(key))
            continue;
        for (const QString &prefix : m_backupKeyPrefixes) {
            if (key.startsWith(prefix, Qt::CaseSensitive)) {
                QVariant readable = value(key);
                // The room a stored server list keeps behind its records.
                if (key == kServersListKey && readable.typeId() == QMetaType::QByteArray)
                    readable = readable.toByteArray().trimmed();
                backup.insert(key, QJsonValue::fromVariant(readable));
                break;
            }
        }
    }
    // Compact: indentation adds nothing a reader needs, and grows with nesting.
    return QJsonDocument(backup).toJson(QJsonDocument::Compact);
}

bool SecureQSettings::restoreAppConfig(const QByteArray &backup, bool *writeFailed)
{
    QMutexLocker lock(&m_mutex);
    if (writeFailed)
        *writeFailed = false;
    const QJsonObject object = QJsonDocument::fromJson(backup).object();
    if (object.isEmpty())
        return false;

    // A server list that is not the JSON text of an array would make every
    // server unreadable: refuse the whole backup before anything is written.
    if (object.contains(kServersListKey)) {
        const QJsonValue list = object.value(kServersListKey);
        if (!list.isString() || !QJsonDocument::fromJson(list.toString().toUtf8()).isArray()) {
            qWarning() << "SecureQSettings::restoreAppConfig the backup's server list is damaged";
            return false;
        }
    }

    // The whole backup is written at once, or nothing of it.
    QList<std::pair<QString, QVariant>> values;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString &key = it.key();
        if (isDeviceLocalKey(key))
            continue;
        // Only what a backup can hold is taken back.
        const bool backedUpKey = std::any_of(m_backupKeyPrefixes.cbegin(), m_backupKeyPrefixes.cend(),
                                             [&key](const QString &prefix) { return key.startsWith(prefix); });
        if (!backedUpKey)
            continue;
        // A value the settings file would not read back (nested too deep)
        // makes the backup one this client did not write.
        QVariant value = it.value().toVariant();
        if (!corvel::isReadableSettingsValue(value)) {
            qWarning().noquote() << "SecureQSettings::restoreAppConfig the backup's value of" << key
                                 << "cannot be stored; nothing restored";
            return false;
        }
        values.append({key, std::move(value)});
    }
    // The list the backup replaces may be all that is left of the user's servers.
    QList<RawChange> keptAside;
    if (object.contains(kServersListKey) && isStoredListUnreadable()) {
        const QVariant raw = storedValue(kServersListKey);
        if (const QString target = freeRecoveryKey(kUnreadableServersListKey, raw); !target.isEmpty())
            keptAside.append({target, raw});
    }
    if (writeValues(values, keptAside))
        return true;
    qWarning() << "SecureQSettings::restoreAppConfig the backup could not be stored; nothing restored";
    if (writeFailed)
        *writeFailed = true;
    return false;
}

bool SecureQSettings::clearSettings()
{
    QMutexLocker lock(&m_mutex);
    QList<RawChange> removals;
    const QStringList keys = storedKeys();
    for (const QString &key : keys)
        removals.append({key, std::nullopt});
    if (!writeRaw(removals))
        return false;
    m_cache.clear();
    return true;
}

QByteArray SecureQSettings::getEncKey()
{
    return fetchSecret({kKeyEntry, &m_key, "SecureQSettings::getEncKey Unable to generate new enc key",
                        "SecureQSettings::getEncKey Unable to store key in keychain"});
}

QByteArray SecureQSettings::getEncIv()
{
    return fetchSecret({kIvEntry, &m_iv, "SecureQSettings::getEncIv Unable to generate new enc IV",
                        "SecureQSettings::getEncIv Unable to store IV in keychain"});
}

// Returns the cached secret, or reads it from the credential store, creating it
// only when the store reports the entry missing, so that data encrypted under
// an existing key is never orphaned by a new one.
QByteArray SecureQSettings::fetchSecret(const Secret &secret)
{
    if (!secret.cache->isEmpty())
        return *secret.cache;
    // A call that comes back in while this thread waits for the store must not
    // start a second creation: the later write would replace the key that the
    // first caller is about to encrypt with.
    // A background look-up asks the store now: a second question would only
    // wait for the same answer.
    if (m_fetchingSecret || m_lookingUp) {
        qWarning() << "SecureQSettings: credential store busy; request refused";
        return {};
    }
    QScopedValueRollback<bool> fetching(m_fetchingSecret, true);

    bool entryNotFound = false;
    *secret.cache = readKeychainValue(secret.entry, &entryNotFound);
    if (!secret.cache->isEmpty() || !entryNotFound)
        return *secret.cache;

    const QByteArray generated = CryptoUtils::generateRandomBytes(kSecretSize);
    if (generated.isEmpty()) {
        qCritical() << secret.generateFailed;
        return {};
    }
    if (!writeKeychainValue(secret.entry, generated))
        return {};

    *secret.cache = readKeychainValue(secret.entry, nullptr);
    if (*secret.cache == generated)
        return *secret.cache;
    qCritical() << secret.storeFailed << generated.size() << secret.cache->size();
    return {};
}

QByteArray SecureQSettings::readKeychainValue(const QString &entry, bool *entryNotFound)
{
    if (entryNotFound)
        *entryNotFound = false;
    const corvel::platform::Result<std::optional<QByteArray>> result = m_credentials->read(entry);
    if (!result) {
        if (result.failure().is(ETIMEDOUT))
            qWarning() << "Secure storage read timed out; existing encrypted data retained";
        else
            qWarning().noquote() << "Secure storage read failed:" << QString::fromStdString(result.failure().text());
        return {};
    }
    if (!*result) {
        if (entryNotFound)
            *entryNotFound = true;
        return {};
    }
    return **result;
}

bool SecureQSettings::writeKeychainValue(const QString &entry, const QByteArray &data)
{
    const corvel::platform::Status written = m_credentials->write(entry, data);
    if (!written && written.failure().is(ETIMEDOUT))
        qWarning() << "Secure storage write timed out";
    else if (!written)
        qWarning().noquote() << "Secure storage write failed:" << QString::fromStdString(written.failure().text());
    return written.ok();
}
