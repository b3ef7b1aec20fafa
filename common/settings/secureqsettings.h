#pragma once

#include "common/settings/inisettingswriter.h"
#include "common/settings/prefixreusingencryptor.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QRecursiveMutex>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class CredentialStore;
class QFile;
class SettingsFileSnapshot;

// The client's one persistent key-value store: a QSettings of the organisation
// and application with a memory cache; the values of a few keys are stored
// encrypted (AES-256-CBC) under a key and IV kept in the credential store.
// Every public operation is serialised, so the store may be used from any
// thread. Every write reaches the file before it is answered: a write the file
// did not take is undone in memory too and answered false. The file is the
// owner's alone, and a file that cannot be read at start is copied aside
// before anything is written to it.
class SecureQSettings : public QObject
{
    Q_OBJECT

public:
    static const QString kKeyEntry;
    static const QString kIvEntry;
    static const QByteArray kMagic;
    static const QString kEncryptedFlagKey;
    // Where the server repository keeps a stored list that no key can read.
    // Like the installation id it belongs to this device: no backup carries
    // it, and no restore writes over it. A later unreadable list is kept under
    // this key followed by "-" and a time stamp, beside the first.
    static const QString kUnreadableServersListKey;

    // Uses the platform's credential store.
    SecureQSettings(const QString &organization, const QString &application, QObject *parent = nullptr,
                    bool encryptionEnabled = true);
    SecureQSettings(const QString &organization, const QString &application,
                    std::shared_ptr<CredentialStore> credentials, QObject *parent = nullptr,
                    bool encryptionEnabled = true);
    ~SecureQSettings() override;

    QVariant value(const QString &key, const QVariant &defaultValue = QVariant());
    // False when nothing was written (an encrypted key without its key or IV,
    // a value the settings file would not read back, or a file that did not
    // take the write).
    bool setValue(const QString &key, const QVariant &value);
    // All or nothing: false, with nothing changed, when one cannot be written.
    bool setValues(const QList<std::pair<QString, QVariant>> &values);
    // Whether something, readable or not, is stored under the key.
    bool contains(const QString &key);
    // Whether the key and IV can be had now (asks the credential store when
    // they are not in memory yet).
    bool isEncryptionAvailable();
    // The same, but false at once while the credential store hangs.
    bool isEncryptionAvailableWithoutWaiting();
    // Whether the key and IV are in memory already (asks nobody).
    bool isEncryptionKeyLoaded();
    // Whether reading the key now would wait for the credential store: its
    // value is stored encrypted and the key and IV are not in memory yet.
    bool needsCredentialStoreToRead(const QString &key);
    // Asks the credential store for the key and IV on a thread of its own,
    // so that no caller waits for a store that hangs; meanwhile calls that
    // need them are answered at once as if the store were busy. Creates
    // nothing: a missing key is made, as before, by the next call that needs
    // it. encryptionKeyLookupFinished() follows, also when nothing was asked.
    void lookUpEncryptionKeyInBackground();
    // Copies the stored form of a value, untouched, to another key, so that a
    // value that cannot be read is kept before its key is written again. A
    // different copy already kept there is not written over: the new one goes
    // beside it under a time-stamped key.
    bool preserveStoredValue(const QString &key, const QString &recoveryKey);
    // Where the settings file was copied at start because it could not be read
    // whole (not parsable, cut short, its server list gone, or a value that
    // QSettings could not read within its bytes, which was taken out); empty
    // when it was sound.
    QString damagedFileCopy() const;

    QByteArray backupAppConfig();
    // False, with nothing written, for anything that is not a backup (or
    // holds a value the settings file would not read back), and when the
    // file did not take it. A stored server list that cannot be read
    // is kept aside before the backup's list replaces it.
    bool restoreAppConfig(const QByteArray &backup, bool *writeFailed = nullptr);
    // False, with everything kept, when the file did not take it.
    bool clearSettings();

signals:
    // The background look-up has ended; isEncryptionKeyLoaded() tells how.
    void encryptionKeyLookupFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Secret;
    struct LookupOwner;
    // A key with its new stored form, or with none to remove it.
    using RawChange = std::pair<QString, std::optional<QVariant>>;

    QSettings &settings();
    void openSettings();
    QString locateSettingsFile();
    bool readsOtherFilesToo();
    void takeSnapshot();
    const SettingsFileSnapshot *currentSnapshot();
    QSettings &currentSettings();
    bool storedContains(const QString &key);
    QVariant storedValue(const QString &key);
    QStringList storedKeys();
    void ensureOwnerOnlyFile() const;
    void ensureOwnerOnlyFolder() const;
    std::optional<bool> writeOwnFile(const QList<RawChange> &changes);
    bool commit();
    bool writeRaw(const QList<RawChange> &changes);
    bool writeValues(const QList<std::pair<QString, QVariant>> &values, QList<RawChange> rawCopies = {});
    void applyRaw(const RawChange &change);
    void setAsideUnreadableValues();
    void keepDamagedFileAside();
    bool looksDamaged(QFile &file);
    bool hasServersKeysElsewhere();
    void rewriteParsedContent();
    QString freeRecoveryKey(const QString &base, const QVariant &raw);
    bool isStoredListUnreadable();
    std::optional<QVariant> storedForm(const QString &key, const QVariant &value);

    void migrateFromLegacyOrganisation(const QString &organization, const QString &application);
    void convertPlainValues();
    bool isEncryptedKey(const QString &key) const;
    static bool isDeviceLocalKey(const QString &key);
    static bool isEncryptedForm(const QVariant &raw);
    QVariant decryptStoredValue(const QByteArray &stored, bool *keyMissing);
    QByteArray encryptValue(const QString &settingsKey, const QVariant &value);

    QByteArray getEncKey();
    QByteArray getEncIv();
    QByteArray fetchSecret(const Secret &secret);
    QByteArray readKeychainValue(const QString &entry, bool *entryNotFound);
    bool writeKeychainValue(const QString &entry, const QByteArray &data);

    const QString m_organization;
    const QString m_application;
    // Opened at the first write, or for reading when the file cannot be read
    // without it: until then reads come from the snapshot.
    std::unique_ptr<QSettings> m_settings;
    QString m_fileName;
    std::unique_ptr<SettingsFileSnapshot> m_snapshot;
    corvel::IniSettingsWriter m_writer;
    QString m_damagedFileCopy;
    QHash<QString, QVariant> m_cache;
    const QStringList m_encryptedKeys;
    const QStringList m_backupKeyPrefixes;
    QByteArray m_key;
    QByteArray m_iv;
    // One for each encrypted key: a change re-encrypts from its first block.
    QHash<QString, PrefixReusingEncryptor> m_encryptors;
    const bool m_encryptionEnabled;
    QRecursiveMutex m_mutex;
    std::shared_ptr<CredentialStore> m_credentials;
    bool m_fetchingSecret = false;
    bool m_lookingUp = false; // a background look-up of the key and IV runs
    // Shared with a background look-up, which may outlive this store.
    std::shared_ptr<LookupOwner> m_lookupOwner;
};
