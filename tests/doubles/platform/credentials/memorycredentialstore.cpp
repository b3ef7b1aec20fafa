/*
 * Keeps credentials in memory and lets a test script failures, a hanging store and a hook. read,
 * write and remove run the hook first, then take the mutex, then answer with the scripted fault or
 * use the entries. setEntry, removeEntry and entry go straight to the stored data, past hook,
 * faults and counters.
 */
#include "tests/doubles/platform/credentials/memorycredentialstore.h"

#include <cerrno>

using corvel::platform::Failure;
using corvel::platform::Result;
using corvel::platform::Status;

namespace {

// What a call told to fail answers; nothing when it is not told to.
std::optional<Failure> faultOf(MemoryCredentialStore::Fault fault, bool hanging, const char *call)
{
    // Hanging does not block: the call answers at once as timed out, and this outranks a scripted
    // refusal.
    if (hanging || fault == MemoryCredentialStore::Fault::TimedOut)
        return Failure::system(call, ETIMEDOUT);
    if (fault == MemoryCredentialStore::Fault::Refused)
        return Failure::refused(call, "the store refused (scripted)");
    return std::nullopt;
}

} // namespace

Result<std::optional<QByteArray>> MemoryCredentialStore::read(const QString &entry)
{
    // Runs before the lock and before the fault is looked at, so a hook that calls setHanging or
    // setEntry changes the outcome of this very call.
    runHook(entry);
    QMutexLocker lock(&m_mutex);
    // Failed reads and reads of absent entries count too.
    ++m_reads;
    if (const std::optional<Failure> failed = faultOf(m_readFailure, m_hanging, "keychain read"))
        return *failed;
    // An absent entry is a success holding no value, which keeps it apart from an entry with empty
    // data.
    if (!m_entries.contains(entry))
        return std::optional<QByteArray>();
    return std::optional<QByteArray>(m_entries.value(entry));
}

Status MemoryCredentialStore::write(const QString &entry, const QByteArray &data)
{
    runHook(entry);
    QMutexLocker lock(&m_mutex);
    if (const std::optional<Failure> failed = faultOf(m_writeFailure, m_hanging, "keychain write"))
        return *failed;
    m_entries.insert(entry, data);
    // Only writes that went through are counted.
    ++m_writes[entry];
    return {};
}

Status MemoryCredentialStore::remove(const QString &entry)
{
    runHook(entry);
    QMutexLocker lock(&m_mutex);
    // Removal shares the write fault. Removing an absent entry succeeds.
    if (const std::optional<Failure> failed = faultOf(m_writeFailure, m_hanging, "keychain remove"))
        return *failed;
    m_entries.remove(entry);
    return {};
}

void MemoryCredentialStore::setReadFailure(Fault fault)
{
    QMutexLocker lock(&m_mutex);
    m_readFailure = fault;
}

void MemoryCredentialStore::setWriteFailure(Fault fault)
{
    QMutexLocker lock(&m_mutex);
    m_writeFailure = fault;
}

bool MemoryCredentialStore::isAwaitingAnswer() const
{
    QMutexLocker lock(&m_mutex);
    return m_hanging;
}

void MemoryCredentialStore::setHanging(bool hanging)
{
    QMutexLocker lock(&m_mutex);
    m_hanging = hanging;
}

void MemoryCredentialStore::setDuringCall(std::function<void(const QString &)> hook)
{
    QMutexLocker lock(&m_mutex);
    m_duringCall = std::move(hook);
}

QByteArray MemoryCredentialStore::entry(const QString &name) const
{
    QMutexLocker lock(&m_mutex);
    return m_entries.value(name);
}

void MemoryCredentialStore::setEntry(const QString &name, const QByteArray &data)
{
    QMutexLocker lock(&m_mutex);
    m_entries.insert(name, data);
}

void MemoryCredentialStore::removeEntry(const QString &name)
{
    QMutexLocker lock(&m_mutex);
    m_entries.remove(name);
}

int MemoryCredentialStore::writeCount(const QString &name) const
{
    QMutexLocker lock(&m_mutex);
    // Gives 0 for a name that was not written.
    return m_writes.value(name);
}

int MemoryCredentialStore::readCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_reads;
}

void MemoryCredentialStore::runHook(const QString &entry)
{
    // The hook is copied under the lock and called outside it, because the mutex is not recursive
    // and a hook calling back into the store would deadlock. The copy also lets a hook replace
    // itself while running.
    std::function<void(const QString &)> hook;
    {
        QMutexLocker lock(&m_mutex);
        hook = m_duringCall;
    }
    if (hook)
        hook(entry);
}
