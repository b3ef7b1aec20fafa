#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

#include "common/settings/secureqsettings.h"
#include "platform/credentials/keychaincredentialstore.h"

// The client's settings store in a fresh temporary folder, its key in the
// real keyring (the test runner's private D-Bus session) under a service name
// of its own. The XDG configuration folder moves into the same folder, so an
// autostart entry stays there too. available() is false, with the cause,
// when the keyring does not answer.
class KeyringSettings
{
public:
    KeyringSettings()
        : m_keyring(std::make_shared<KeychainCredentialStore>(
              QStringLiteral("KestrelYard-Test-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
              std::chrono::milliseconds(10000)))
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        qputenv("XDG_CONFIG_HOME", QDir(m_dir.path()).filePath(QStringLiteral("xdg-config")).toUtf8());
        if (!m_keyring->write(QStringLiteral("probe"), "1"))
            m_unavailableReason = QStringLiteral("the keyring refused a write (is the D-Bus session with "
                                                 "gnome-keyring running? use scripts/run-tests.sh)");
        m_store = std::make_unique<SecureQSettings>(kOrganization, kApplication, m_keyring);
    }

    static inline const QString kOrganization = QStringLiteral("Test Org");
    static inline const QString kApplication = QStringLiteral("Shell Test");

    bool available() const { return m_unavailableReason.isEmpty(); }
    QString unavailableReason() const { return m_unavailableReason; }
    SecureQSettings *store() const { return m_store.get(); }
    QString path() const { return m_dir.path(); }
    // The file the store keeps its values in.
    QString settingsFile() const { return QSettings(kOrganization, kApplication).fileName(); }
    // A new store on the same files, as a restart of the client would open.
    void reopen()
    {
        m_store.reset();
        m_store = std::make_unique<SecureQSettings>(kOrganization, kApplication, m_keyring);
    }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<KeychainCredentialStore> m_keyring;
    std::unique_ptr<SecureQSettings> m_store;
    QString m_unavailableReason;
};
