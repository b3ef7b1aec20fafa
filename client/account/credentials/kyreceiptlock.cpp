/*
 * Tries once, at construction, to take a lock file in the given folder; destroying the object
 * releases it.
 */
#include "client/account/credentials/kyreceiptlock.h"

#include <QDir>

namespace corvel {

KyReceiptLock::KyReceiptLock(const QString &folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    m_file = std::make_unique<QLockFile>(QDir(folder).filePath(kFileName));
    m_file->setStaleLockTime(0);
    m_acquired = m_file->tryLock(0);
}

} // namespace corvel
