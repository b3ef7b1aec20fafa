#include "common/settings/secureqsettings.h"

#include "common/settings/credentialstore.h"
#include "common/settings/cryptoutils.h"
#include "common/settings/keychaincredentialstore.h"
#include "common/settings/legacysettingsmigration.h"
#include "common/settings/settingslocation.h"

#include <QDataStream>
#include <QIODevice>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QScopedValueRollback>
#include <QTimer>

const QString SecureQSettings::kCredentialService = QStringLiteral("KestrelYard-Keychain");
const QString SecureQSettings::kKeyEntry = QStringLiteral("settingsKeyTag");
const QString SecureQSettings::kIvEntry = QStringLiteral("settingsIvTag");
const QByteArray SecureQSettings::kMagic = QByteArrayLiteral("EncData");
const QString SecureQSettings::kEncryptedFlagKey = QStringLiteral("Conf/encrypted");
const QString SecureQSettings::kUnreadableServersListKey = QStringLiteral("Servers/unreadableServersList");

namespace {
constexpr int kSecretSize = 32;
constexpr int kDeferredFlushMs = 100;
const QString kInstallationUuidKey = QStringLiteral("Conf/installationUuid");
const QString kServersListKey = QStringLiteral("Servers/serversList");
} // namespace

struct SecureQSettings::Secret
{
    QString entry;
    QByteArray *cache;
    const char *generateFailed;
    const char *storeFailed;
};

SecureQSettings::SecureQSettings(const QString &organization, const QString &application, QObject *parent,
                                 bool encryptionEnabled)
    : SecureQSettings(organization, application, std::make_shared<KeychainCredentialStore>(kCredentialService),
                      parent, encryptionEnabled)
{
}

SecureQSettings::SecureQSettings(const QString &organization, const QString &application,
                                 std::shared_ptr<CredentialStore> credentials, QObject *parent,
                                 bool encryptionEnabled)
    : QObject(parent),
      m_settings(organization, application),
      m_encryptedKeys{kServersListKey},
      m_backupKeyPrefixes{QStringLiteral("Conf/"), QStringLiteral("Servers/")},
      m_encryptionEnabled(encryptionEnabled),
      m_credentials(std::move(credentials))
{
    m_settings.installEventFilter(this);
    migrateFromLegacyOrganisation(organization, application);
    convertPlainValues();
}

SecureQSettings::~SecureQSettings() = default;

// QSettings writes its changes out from an event on its own thread; writes may
// come from any thread, so that flush takes the store's lock like every other
// access. While another thread holds the lock (possibly waiting for the
// credential store) the flush is put off instead of blocking this thread.
bool SecureQSettings::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_settings || event->type() != QEvent::UpdateRequest)
        return QObject::eventFilter(watched, event);
    if (!m_mutex.try_lock()) {
        QTimer::singleShot(kDeferredFlushMs, &m_settings, [this] {
            QCoreApplication::postEvent(&m_settings, new QEvent(QEvent::UpdateRequest));
        });
        return true;
    }
    m_settings.sync();
    m_mutex.unlock();
    return true;
}

void SecureQSettings::migrateFromLegacyOrganisation(const QString &organization, const QString &application)
{
    if (organization != corvel::kSettingsOrganization || application != corvel::kSettingsApplication)
        return;
    QSettings legacy(corvel::kLegacySettingsOrganization, corvel::kSettingsApplication);
    if (corvel::migrateLegacySettings(m_settings, legacy) == corvel::LegacyMigrationResult::Failed)
        qWarning() << "KYVPN settings migration could not be completed; original settings retained";
}

// Stores plain values of the encrypted keys (from versions that stored them in
// the clear) in their encrypted form. It is marked done only when every value
// was converted, so a start without the credential store tries again later.
void SecureQSettings::convertPlainValues()
{
    if (!m_encryptionEnabled || m_settings.value(kEncryptedFlagKey, false).toBool())
        return;

    bool allConverted = true;
    const QStringList keys = m_settings.allKeys();
    for (const QString &key : keys) {
        if (!isEncryptedKey(key) || isEncryptedForm(m_settings.value(key)))
            continue;
        const QVariant plain = value(key);
        if (!plain.isValid() || !setValue(key, plain)) {
            qWarning() << "SecureQSettings: a plain value could not be encrypted yet; conversion retried at next start";
            allConverted = false;
        }
    }
    if (allConverted)
        m_settings.setValue(kEncryptedFlagKey, true);
}

bool SecureQSettings::isEncryptedKey(const QString &key) const
{
    return m_encryptedKeys.contains(key, Qt::CaseSensitive);
}

bool SecureQSettings::isDeviceLocalKey(const QString &key)
{
    return key == kInstallationUuidKey || key == kUnreadableServersListKey;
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
    if (!m_settings.contains(key))
        return defaultValue;

    QVariant result = m_settings.value(key);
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

    const QByteArray ciphertext = stored.mid(kMagic.size());
    const QByteArray plaintext = CryptoUtils::decryptAes256Cbc(ciphertext, key, iv);
    if (plaintext.isEmpty() && !ciphertext.isEmpty())
        qCritical() << "error when decrypting the settings value";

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
    QMutexLocker lock(&m_mutex);
    if (m_encryptionEnabled && isEncryptedKey(key)) {
        const QByteArray stored = encryptValue(value);
        if (stored.isEmpty())
            return false;
        m_settings.setValue(key, stored);
    } else {
        m_settings.setValue(key, value);
    }
    m_cache.insert(key, value);
    return true;
}

QByteArray SecureQSettings::encryptValue(const QVariant &value)
{
    const QByteArray key = getEncKey();
    const QByteArray iv = key.isEmpty() ? QByteArray() : getEncIv();
    if (key.isEmpty() || iv.isEmpty()) {
        qCritical() << "SecureQSettings::setValue Encryption required, but key is empty";
        return {};
    }

    QByteArray plaintext;
    {
        QDataStream stream(&plaintext, QIODevice::WriteOnly);
        stream << value;
    }
    const QByteArray ciphertext = CryptoUtils::encryptAes256Cbc(plaintext, key, iv);
    if (ciphertext.isEmpty()) {
        qCritical() << "error when encrypting the settings value";
        return {};
    }
    return kMagic + ciphertext;
}

bool SecureQSettings::contains(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    return m_settings.contains(key);
}

bool SecureQSettings::isEncryptionAvailable()
{
    QMutexLocker lock(&m_mutex);
    return !getEncKey().isEmpty() && !getEncIv().isEmpty();
}

bool SecureQSettings::preserveStoredValue(const QString &key, const QString &recoveryKey)
{
    QMutexLocker lock(&m_mutex);
    if (!m_settings.contains(key))
        return false;
    m_settings.setValue(recoveryKey, m_settings.value(key));
    m_cache.remove(recoveryKey);
    return true;
}

QByteArray SecureQSettings::backupAppConfig()
{
    QMutexLocker lock(&m_mutex);
    QJsonObject backup;
    const QStringList keys = m_settings.allKeys();
    for (const QString &key : keys) {
        if (isDeviceLocalKey(key))
            continue;
        for (const QString &prefix : m_backupKeyPrefixes) {
            if (key.startsWith(prefix, Qt::CaseSensitive)) {
                backup.insert(key, QJsonValue::fromVariant(value(key)));
                break;
            }
        }
    }
    // Compact: indentation adds nothing a reader needs, and grows with nesting.
    return QJsonDocument(backup).toJson(QJsonDocument::Compact);
}

bool SecureQSettings::restoreAppConfig(const QByteArray &backup)
{
    QMutexLocker lock(&m_mutex);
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

    bool allWritten = true;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString &key = it.key();
        if (isDeviceLocalKey(key))
            continue;
        // Only what a backup can hold is taken back.
        const bool backedUpKey = std::any_of(m_backupKeyPrefixes.cbegin(), m_backupKeyPrefixes.cend(),
                                             [&key](const QString &prefix) { return key.startsWith(prefix); });
        if (!backedUpKey)
            continue;
        if (!setValue(key, it.value().toVariant()))
            allWritten = false;
    }
    return allWritten;
}

void SecureQSettings::clearSettings()
{
    QMutexLocker lock(&m_mutex);
    m_settings.clear();
    m_cache.clear();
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
    if (m_fetchingSecret) {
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
    const CredentialStore::ReadResult result = m_credentials->read(entry);
    switch (result.status) {
    case CredentialStore::Status::Ok:
        return result.data;
    case CredentialStore::Status::NotFound:
        if (entryNotFound)
            *entryNotFound = true;
        return {};
    case CredentialStore::Status::TimedOut:
        qWarning() << "Secure storage read timed out; existing encrypted data retained";
        return {};
    case CredentialStore::Status::Error:
        qWarning() << "Secure storage read failed";
        return {};
    }
    return {};
}

bool SecureQSettings::writeKeychainValue(const QString &entry, const QByteArray &data)
{
    const CredentialStore::Status status = m_credentials->write(entry, data);
    if (status == CredentialStore::Status::TimedOut)
        qWarning() << "Secure storage write timed out";
    else if (status != CredentialStore::Status::Ok)
        qWarning() << "Secure storage write failed";
    return status == CredentialStore::Status::Ok;
}
