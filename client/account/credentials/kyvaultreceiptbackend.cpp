#include "client/account/credentials/kyvaultreceiptbackend.h"

#include "platform/credentials/credentialvault.h"

namespace corvel {

KyVaultReceiptBackend::KyVaultReceiptBackend(CredentialVault &vault, const QString &prefix)
    : m_vault(vault), m_prefix(prefix)
{
}

bool KyVaultReceiptBackend::readAll(QMap<QString, QByteArray> *receipts)
{
    const CredentialVault::ListResult listed = m_vault.list(m_prefix);
    if (listed.status == CredentialVault::Status::NotFound)
        return true;
    if (listed.status != CredentialVault::Status::Ok || listed.entries.size() > KyDeletionReceipts::kMaxReceipts)
        return false;
    QMap<QString, QByteArray> read;
    for (const CredentialVault::Entry &entry : listed.entries) {
        // The listing's filter ignores case; the prefix does not.
        if (entry.type != CredentialVault::EntryType::Generic || entry.target.isEmpty()
            || !entry.target.startsWith(m_prefix, Qt::CaseSensitive) || read.contains(entry.target))
            return false;
        if (entry.blob.isEmpty() || entry.blob.size() > KyDeletionReceipts::kMaxBlobBytes)
            return false;
        read.insert(entry.target, entry.blob);
    }
    *receipts = read;
    return true;
}

bool KyVaultReceiptBackend::write(const QString &target, const QByteArray &blob)
{
    if (!target.startsWith(m_prefix, Qt::CaseSensitive) || blob.isEmpty()
        || blob.size() > KyDeletionReceipts::kMaxBlobBytes)
        return false;
    if (m_vault.write(target, blob) != CredentialVault::Status::Ok)
        return false;
    const CredentialVault::ReadResult stored = m_vault.read(target);
    return stored.status == CredentialVault::Status::Ok && stored.blob == blob;
}

bool KyVaultReceiptBackend::remove(const QString &target)
{
    const CredentialVault::Status status = m_vault.remove(target);
    return status == CredentialVault::Status::Ok || status == CredentialVault::Status::NotFound;
}

} // namespace corvel
