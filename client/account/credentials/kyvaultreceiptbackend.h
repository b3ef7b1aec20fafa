#pragma once

#include "client/account/credentials/kydeletionreceipts.h"

class CredentialVault;

namespace corvel {

// The receipts in the user's credential manager: one generic entry per
// receipt under the receipt prefix. Made for one operation, under the lock.
class KyVaultReceiptBackend : public KyDeletionReceipts::Backend
{
public:
    KyVaultReceiptBackend(CredentialVault &vault, const QString &prefix);

    bool readAll(QMap<QString, QByteArray> *receipts) override;
    bool write(const QString &target, const QByteArray &blob) override;
    bool remove(const QString &target) override;

private:
    CredentialVault &m_vault;
    const QString m_prefix;
};

} // namespace corvel
