/*
 * Keeps credentials in a map in memory and answers reads, writes, removals and listings from it.
 * Each of those four calls takes the mutex and asks failureOf first, so a scripted failure returns
 * before an entry is touched. The setters script the calls that follow. The other accessors look
 * at or change the map directly and are not subject to the scripted failures.
 */
#include "tests/doubles/platform/credentials/memorycredentialvault.h"

using corvel::platform::Failure;
using corvel::platform::Result;
using corvel::platform::Status;

// Takes no lock itself: the caller must already hold m_mutex, and locking it again here would
// deadlock.
std::optional<Failure> MemoryCredentialVault::failureOf(Call call, const char *name) const
{
    // A missing vault outranks a scripted refusal: with both set, the failure carries
    // kNoManagerCall and not the call's own name.
    if (m_unavailable)
        return Failure::refused(kNoManagerCall, "there is no credential manager to ask");
    if (m_failing.contains(call))
        return Failure::refused(name, "the manager refused (scripted)");
    return std::nullopt;
}

Result<std::optional<QByteArray>> MemoryCredentialVault::read(const QString &target)
{
    QMutexLocker lock(&m_mutex);
    if (const std::optional<Failure> failed = failureOf(Call::Read, "vault read"))
        return *failed;
    // An absent entry is a success without a value. Asking contains keeps it apart from a stored
    // empty blob, since value() gives an empty array for both.
    if (!m_entries.contains(target))
        return std::optional<QByteArray>();
    return std::optional<QByteArray>(m_entries.value(target));
}

Status MemoryCredentialVault::write(const QString &target, const QByteArray &blob)
{
    QMutexLocker lock(&m_mutex);
    if (const std::optional<Failure> failed = failureOf(Call::Write, "vault write"))
        return *failed;
    m_entries.insert(target, m_storedBytes.value_or(blob));
    // Failed writes return earlier and are not counted, nor are entries placed by setBlob.
    ++m_writes;
    return {};
}

Status MemoryCredentialVault::remove(const QString &target)
{
    QMutexLocker lock(&m_mutex);
    if (const std::optional<Failure> failed = failureOf(Call::Remove, "vault remove"))
        return *failed;
    // Removing a target that is not there succeeds too.
    m_entries.remove(target);
    return {};
}

Result<QList<CredentialVault::Entry>> MemoryCredentialVault::list(const QString &prefix)
{
    QMutexLocker lock(&m_mutex);
    if (const std::optional<Failure> failed = failureOf(Call::List, "vault list"))
        return *failed;
    QList<Entry> entries;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        // The prefix ignores case, while read and remove need the exact target: "app/" also lists
        // "APP/x".
        if (it.key().startsWith(prefix, Qt::CaseInsensitive))
            entries.append({EntryType::Generic, it.key(), it.value()});
    }
    entries.append(m_extraListed);
    return entries;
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
