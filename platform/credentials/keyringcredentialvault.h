#pragma once

#include "platform/credentials/credentialvault.h"

#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class CredentialStore;

// The credential vault on the user's keyring (qtkeychain): the target is the
// entry's key and the blob its data, all under the product's service name.
//
// A keyring cannot enumerate, so the vault keeps one index entry of the
// targets it wrote under the same service. The index is written before an
// entry and after a removal, so no stored entry is ever missing from it; an
// indexed target whose entry is gone is skipped by listings and dropped by
// the next write. Writers serialise among themselves (the account's lock
// file); a listing needs no lock.
class KeyringCredentialVault : public CredentialVault
{
public:
    static inline const QString kIndexEntry = QStringLiteral("KestrelYard credential index v1");
    // An index longer than this was not written by this program.
    static constexpr int kMaxIndexedTargets = 256;
    static constexpr std::chrono::milliseconds kCallBound{3000};

    // A null store means no credential manager: every call fails with kNoManagerCall.
    explicit KeyringCredentialVault(std::shared_ptr<CredentialStore> store);

    // The product's vault: the product's service name, each keyring call
    // bounded by the given time. One store serves the whole run, so a keyring
    // that stopped answering is waited for once, not at every call.
    static std::shared_ptr<CredentialVault> product();
    // Lets the product's store set itself up in the background: the first
    // call that waits, early in start-up, then finds it ready.
    static void prepareProduct();

    corvel::platform::Result<std::optional<QByteArray>> read(const QString &target) override;
    corvel::platform::Status write(const QString &target, const QByteArray &blob) override;
    corvel::platform::Status remove(const QString &target) override;
    corvel::platform::Result<QList<Entry>> list(const QString &prefix) override;

private:
    // The indexed targets, or why the index cannot be read or is not one.
    corvel::platform::Result<QStringList> readIndex();
    corvel::platform::Status writeIndex(const QStringList &targets);
    // Drops the targets whose entries are gone, keeping the one named.
    QStringList withoutVanished(const QStringList &targets, const QString &keep);

    std::shared_ptr<CredentialStore> m_store;
};
