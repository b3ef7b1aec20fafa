#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QRecursiveMutex>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <memory>

class CredentialStore;

// The client's one persistent key-value store: a QSettings of the organisation
// and application with a memory cache; the values of a few keys are stored
// encrypted (AES-256-CBC) under a key and IV kept in the credential store.
// Every public operation is serialised, so the store may be used from any
// thread.
class SecureQSettings : public QObject
{
    Q_OBJECT

public:
    static const QString kCredentialService;
    static const QString kKeyEntry;
    static const QString kIvEntry;
    static const QByteArray kMagic;
    static const QString kEncryptedFlagKey;
    // Where the server repository keeps a stored list that no key can read.
    // Like the installation id it belongs to this device: no backup carries
    // it, and no restore writes over it.
    static const QString kUnreadableServersListKey;

    // Uses the platform's credential store.
    SecureQSettings(const QString &organization, const QString &application, QObject *parent = nullptr,
                    bool encryptionEnabled = true);
    SecureQSettings(const QString &organization, const QString &application,
                    std::shared_ptr<CredentialStore> credentials, QObject *parent = nullptr,
                    bool encryptionEnabled = true);
    ~SecureQSettings() override;

    QVariant value(const QString &key, const QVariant &defaultValue = QVariant());
    // False when nothing was written (an encrypted key without its key or IV).
    bool setValue(const QString &key, const QVariant &value);
    // Whether something, readable or not, is stored under the key.
    bool contains(const QString &key);
    // Whether the key and IV can be had now (asks the credential store when
    // they are not in memory yet).
    bool isEncryptionAvailable();
    // Copies the stored form of a value, untouched, to another key, so that a
    // value that cannot be read is kept before its key is written again.
    bool preserveStoredValue(const QString &key, const QString &recoveryKey);

    QByteArray backupAppConfig();
    // False, with nothing written, for anything that is not a backup.
    bool restoreAppConfig(const QByteArray &backup);
    void clearSettings();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Secret;

    void migrateFromLegacyOrganisation(const QString &organization, const QString &application);
    void convertPlainValues();
    bool isEncryptedKey(const QString &key) const;
    static bool isDeviceLocalKey(const QString &key);
    static bool isEncryptedForm(const QVariant &raw);
    QVariant decryptStoredValue(const QByteArray &stored, bool *keyMissing);
    QByteArray encryptValue(const QVariant &value);

    QByteArray getEncKey();
    QByteArray getEncIv();
    QByteArray fetchSecret(const Secret &secret);
    QByteArray readKeychainValue(const QString &entry, bool *entryNotFound);
    bool writeKeychainValue(const QString &entry, const QByteArray &data);

    QSettings m_settings;
    QHash<QString, QVariant> m_cache;
    const QStringList m_encryptedKeys;
    const QStringList m_backupKeyPrefixes;
    QByteArray m_key;
    QByteArray m_iv;
    const bool m_encryptionEnabled;
    QRecursiveMutex m_mutex;
    std::shared_ptr<CredentialStore> m_credentials;
    bool m_fetchingSecret = false;
};
