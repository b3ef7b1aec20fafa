#include "tests/doubles/platform/credentials/memorycredentialvault.h"

CredentialVault::ReadResult MemoryCredentialVault::read(const QString &target)
{
    QMutexLocker lock(&m_mutex);
    if (m_unavailable)
        return {Status::Unavailable, {}};
    if (m_failing.contains(Call::Read))
        return {Status::Failed, {}};
    if (!m_entries.contains(target))
        return {Status::NotFound, {}};
    return {Status::Ok, m_entries.value(target)};
}

CredentialVault::Status MemoryCredentialVault::write(const QString &target, const QByteArray &blob)
{
    QMutexLocker lock(&m_mutex);
    if (m_unavailable)
        return Status::Unavailable;
    if (m_failing.contains(Call::Write))
        return Status::Failed;
    m_entries.insert(target, m_storedBytes.value_or(blob));
    ++m_writes;
    return Status::Ok;
}

CredentialVault::Status MemoryCredentialVault::remove(const QString &target)
{
    QMutexLocker lock(&m_mutex);
    if (m_unavailable)
        return Status::Unavailable;
    if (m_failing.contains(Call::Remove))
        return Status::Failed;
    return m_entries.remove(target) ? Status::Ok : Status::NotFound;
}

CredentialVault::ListResult MemoryCredentialVault::list(const QString &prefix)
{
    QMutexLocker lock(&m_mutex);
    if (m_unavailable)
        return {Status::Unavailable, {}};
    if (m_failing.contains(Call::List))
        return {Status::Failed, {}};
    ListResult result{Status::Ok, {}};
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it.key().startsWith(prefix, Qt::CaseInsensitive))
            result.entries.append({EntryType::Generic, it.key(), it.value()});
    }
    result.entries.append(m_extraListed);
    if (result.entries.isEmpty())
        result.status = Status::NotFound;
    return result;
}

void MemoryCredentialVault::setUnavailable(bool unavailable)
{
    QMutexLocker lock(&m_mutex);
    m_unavailable = unavailable;
}

void MemoryCredentialVault::setFailing(Call call, bool failing)
{
    QMutexLocker lock(&m_mutex);
    if (failing)
        m_failing.insert(call);
    else
        m_failing.remove(call);
}

void MemoryCredentialVault::setStoredBytes(std::optional<QByteArray> bytes)
{
    QMutexLocker lock(&m_mutex);
    m_storedBytes = std::move(bytes);
}

void MemoryCredentialVault::setExtraListed(const QList<Entry> &entries)
{
    QMutexLocker lock(&m_mutex);
    m_extraListed = entries;
}

bool MemoryCredentialVault::contains(const QString &target) const
{
    QMutexLocker lock(&m_mutex);
    return m_entries.contains(target);
}

QByteArray MemoryCredentialVault::blob(const QString &target) const
{
    QMutexLocker lock(&m_mutex);
    return m_entries.value(target);
}

void MemoryCredentialVault::setBlob(const QString &target, const QByteArray &blob)
{
    QMutexLocker lock(&m_mutex);
    m_entries.insert(target, blob);
}

QStringList MemoryCredentialVault::targets() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries.keys();
}

int MemoryCredentialVault::writeCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_writes;
}
