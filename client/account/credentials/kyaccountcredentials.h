#pragma once

#include <QString>

#include <functional>
#include <memory>

class CredentialVault;

namespace corvel {

// The window's private account records in the user's credential manager:
// the kept sign-in (session) and the account-deletion receipts, with the
// migration of the older plain-text pending deletion id. Every call answers
// synchronously: it opens the vault, reads what it needs and lets go of
// everything before it returns; nothing is remembered between calls.
class KyAccountCredentials
{
public:
    static inline const QString kNotOk = QStringLiteral("{\"ok\":false}");
    static inline const QString kLegacyPreferenceKey = QStringLiteral("accountDeletionRequestId");

    struct Setup
    {
        // The credential manager; asked anew by every call.
        std::function<std::shared_ptr<CredentialVault>()> openVault;
        // The host of the API origin, part of every target name.
        std::function<QString()> apiHost;
        // The per-user application data folder that holds the lock file.
        std::function<QString()> lockFolder;
        // The pending deletion id an older build kept as a plain preference.
        std::function<QString()> legacyRequestId;
    };

    // The product's vault, API host and data folder.
    static Setup product(std::function<QString()> legacyRequestId);
    static QString sessionTarget(const QString &apiHost);
    static QString receiptPrefix(const QString &apiHost);

    explicit KyAccountCredentials(Setup setup);

    QString readSession() const;
    bool saveSession(const QString &token, const QString &email);
    bool clearSession();
    bool clearSessionIfTokenMatches(const QString &token);

    QString readDeletionReceipts() const;
    bool saveDeletionReceipt(const QString &id, const QString &owner, const QString &token);
    bool setDeletionReceiptState(const QString &id, const QString &owner, const QString &token, const QString &state);
    bool clearDeletionReceipt(const QString &id, const QString &owner, const QString &token);
    bool archiveLegacyDeletionReceipt();

private:
    struct Locked;
    // Runs the work with the vault and the receipt lock; false when either is missing.
    bool underLock(const std::function<bool(Locked &)> &work) const;
    bool archiveLegacyReceipt(Locked &locked, const QString &id) const;

    Setup m_setup;
};

} // namespace corvel
