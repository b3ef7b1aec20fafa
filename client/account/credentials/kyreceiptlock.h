#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace corvel {

// The lock that serialises the account's credential writers across the
// user's processes: one attempt, no waiting, and no age after which a held
// lock counts as stale (a lock whose holder died is taken over at once).
class KyReceiptLock
{
public:
    static inline const QString kFileName = QStringLiteral("account-deletion-receipts-v1.lock");

    // Creates the folder when missing; not acquired when it cannot be, or
    // when another holder has the lock.
    explicit KyReceiptLock(const QString &folder);

    bool acquired() const { return m_acquired; }

private:
    std::unique_ptr<QLockFile> m_file;
    bool m_acquired = false;
};

} // namespace corvel
