#include "tests/doubles/platform/credentials/memorycredentialstore.h"

CredentialStore::ReadResult MemoryCredentialStore::read(const QString &entry)
{
    runHook(entry);
    QMutexLocker lock(&m_mutex);
    ++m_reads;
    if (m_hanging)
        return {Status::TimedOut, {}};
    if (m_readFailure != Status::Ok)
        return {m_readFailure, {}};
    if (!m_entries.contains(entry))
        return {Status::NotFound, {}};
    return {Status::Ok, m_entries.value(entry)};
}

CredentialStore::Status MemoryCredentialStore::write(const QString &entry, const QByteArray &data)
{
    runHook(entry);
    QMutexLocker lock(&m_mutex);
    if (m_hanging)
        return Status::TimedOut;
    if (m_writeFailure != Status::Ok)
        return m_writeFailure;
    m_entries.insert(entry, data);
    ++m_writes[entry];
    return Status::Ok;
}

CredentialStore::Status MemoryCredentialStore::remove(const QString &entry)
{
    runHook(entry);
    QMutexLocker lock(&m_mutex);
    if (m_hanging)
        return Status::TimedOut;
    if (m_writeFailure != Status::Ok)
        return m_writeFailure;
    return m_entries.remove(entry) ? Status::Ok : Status::NotFound;
}

void MemoryCredentialStore::setReadFailure(Status status)
{
    QMutexLocker lock(&m_mutex);
    m_readFailure = status;
}

void MemoryCredentialStore::setWriteFailure(Status status)
{
    QMutexLocker lock(&m_mutex);
    m_writeFailure = status;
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
    return m_writes.value(name);
}

int MemoryCredentialStore::readCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_reads;
}

void MemoryCredentialStore::runHook(const QString &entry)
{
    std::function<void(const QString &)> hook;
    {
        QMutexLocker lock(&m_mutex);
        hook = m_duringCall;
    }
    if (hook)
        hook(entry);
}
