#pragma once

#include <QTemporaryDir>
#include <QUuid>

#include <memory>

#include "client/account/credentials/kyaccountcredentials.h"
#include "platform/credentials/keychaincredentialstore.h"
#include "platform/credentials/keyringcredentialvault.h"
#include "tests/doubles/platform/credentials/memorycredentialvault.h"

// The account's credentials over a vault of the test's choice: the real
// keyring under a service name of its own (the test runner's private D-Bus
// session), or the in-memory fake. The lock folder is a fresh temporary one
// and the pending deletion id an older build kept is whatever the test sets.
class CredentialsRig
{
public:
    static inline const QString kHost = QStringLiteral("api.kestrel.test");

    static QString uniqueService()
    {
        return QStringLiteral("KestrelYard-Test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    // The keyring rig.
    CredentialsRig()
        : service(uniqueService()),
          keyring(std::make_shared<KeychainCredentialStore>(service, std::chrono::milliseconds(10000))),
          vault(std::make_shared<KeyringCredentialVault>(keyring))
    {
    }
    // A rig over the given vault.
    explicit CredentialsRig(std::shared_ptr<CredentialVault> given) : vault(std::move(given)) {}

    // A keyring rig whose keyring does not answer a write is no keyring.
    bool keyringAnswers() const { return keyring && keyring->write(QStringLiteral("probe"), "1").ok(); }

    QString lockFolder() const { return dir.filePath(QStringLiteral("AppData")); }
    QString sessionTarget() const { return corvel::KyAccountCredentials::sessionTarget(kHost); }
    QString receiptTarget(const QString &id) const { return corvel::KyAccountCredentials::receiptPrefix(kHost) + id; }

    corvel::KyAccountCredentials credentials() const
    {
        return corvel::KyAccountCredentials({[vault = vault] { return vault; }, [] { return kHost; },
                                             [folder = lockFolder()] { return folder; },
                                             [this] { return legacyRequestId; }});
    }

    QTemporaryDir dir;
    QString legacyRequestId;
    QString service;
    std::shared_ptr<KeychainCredentialStore> keyring;
    std::shared_ptr<CredentialVault> vault;
};
