/*
 * Stores receipts as vault entries and holds reading and writing to the same rules, the exact-case
 * prefix and the blob size. One entry that breaks them makes readAll fail as a whole, so write
 * refuses to create such an entry.
 */
#include "client/account/credentials/kyvaultreceiptbackend.h"

#include "platform/credentials/credentialvault.h"

namespace corvel {

KyVaultReceiptBackend::KyVaultReceiptBackend(CredentialVault &vault, const QString &prefix)
    : m_vault(vault), m_prefix(prefix)
{
}

bool KyVaultReceiptBackend::readAll(QMap<QString, QByteArray> *receipts)
{
    const platform::Result<QList<CredentialVault::Entry>> listed = m_vault.list(m_prefix);
    // An empty listing is a success, and the caller's map is left as it was.
    if (listed && listed->isEmpty())
        return true;
    if (!listed || listed->size() > KyDeletionReceipts::kMaxReceipts)
        return false;
    // Collected apart so that a failure midway does not touch the caller's map.
    QMap<QString, QByteArray> read;
    for (const CredentialVault::Entry &entry : *listed) {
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
    if (!m_vault.write(target, blob))
        return false;
    const platform::Result<std::optional<QByteArray>> stored = m_vault.read(target);
    // In turn: the read worked, an entry is there, its bytes are the same.
    return stored && *stored && **stored == blob;
}

bool KyVaultReceiptBackend::remove(const QString &target)
{
    // Gone either way: removed now, or never there.
    return m_vault.remove(target).ok();
}

} // namespace corvel
