/*
 * Plays a remote-access service whose entries, records and scripted answers sit behind one mutex.
 * An accepted dial stores its callback and hands a copy of the script to play(), which runs it on
 * a new thread; deliver() sends a single state to that stored callback. Callbacks run without the
 * mutex, so they may call back into this object, for instance to hang up. Threads from play() are
 * kept until waitForDelivery() joins them, at the latest in the destructor.
 */
#include "tests/doubles/platform/remoteaccess/inmemoryremoteaccess.h"

#include "platform/faults/systemerrors.h"

namespace corvel::platform {

namespace {

// The notification message of a dial's state change.
constexpr std::uint32_t kDialEventMessage = 0xCCCD;

} // namespace

InMemoryRemoteAccess::~InMemoryRemoteAccess()
{
    waitForDelivery();
}

void InMemoryRemoteAccess::setDialScript(const QList<DialStep> &steps)
{
    QMutexLocker locker(&m_mutex);
    m_script = steps;
}

void InMemoryRemoteAccess::setDialError(std::uint32_t error)
{
    QMutexLocker locker(&m_mutex);
    m_dialError = error;
}

void InMemoryRemoteAccess::setHangUpError(std::uint32_t error)
{
    QMutexLocker locker(&m_mutex);
    m_hangUpError = error;
}

void InMemoryRemoteAccess::addEntry(const QString &name, const RemoteAccessEntry &entry)
{
    QMutexLocker locker(&m_mutex);
    m_entries.insert(name, entry);
}

void InMemoryRemoteAccess::deliver(std::uint32_t state, std::uint32_t error)
{
    DialCallback callback = nullptr;
    {
        QMutexLocker locker(&m_mutex);
        callback = m_lastCallback;
    }
    // Nothing is delivered before the first accepted dial. Joining at once makes the call
    // synchronous though the callback runs on another thread.
    if (callback)
        std::thread([callback, state, error] { callback(kDialEventMessage, state, error); }).join();
}

void InMemoryRemoteAccess::waitForDelivery()
{
    std::vector<std::thread> running;
    {
        QMutexLocker locker(&m_mutex);
        // The threads are taken out under the lock and joined without it, since a callback waiting
        // for the mutex would otherwise never finish.
        running.swap(m_deliveries);
    }
    for (std::thread &thread : running)
        thread.join();
}

QMap<QString, RemoteAccessEntry> InMemoryRemoteAccess::entries() const
{
    QMutexLocker locker(&m_mutex);
    return m_entries;
}

QStringList InMemoryRemoteAccess::journal() const
{
    QMutexLocker locker(&m_mutex);
    return m_journal;
}

QList<DialParameters> InMemoryRemoteAccess::dials() const
{
    QMutexLocker locker(&m_mutex);
    return m_dials;
}

QList<ConnectionHandle> InMemoryRemoteAccess::hangUps() const
{
    QMutexLocker locker(&m_mutex);
    return m_hangUps;
}

QList<ConnectionHandle> InMemoryRemoteAccess::openConnections() const
{
    QMutexLocker locker(&m_mutex);
    return m_open;
}

std::uint32_t InMemoryRemoteAccess::validateEntryName(const QString &name)
{
    QMutexLocker locker(&m_mutex);
    m_journal << QStringLiteral("validate ") + name;
    // A name of 256 characters passes and one of 257 does not. A valid name already in use gives
    // AlreadyExists, and 0 means it is free.
    if (name.isEmpty() || name.size() > 256 || name.startsWith(QLatin1Char('.')))
        return system_error::InvalidParameter;
    return m_entries.contains(name) ? system_error::AlreadyExists : 0;
}

std::uint32_t InMemoryRemoteAccess::setEntryProperties(const QString &name, const RemoteAccessEntry &entry)
{
    QMutexLocker locker(&m_mutex);
    m_journal << QStringLiteral("set ") + name;
    // The caller must have filled in the size that entryRecordSize answers. A refused entry leaves
    // the stored one unchanged.
    if (entry.size != kEntryRecordSize || entry.localPhoneNumber.size() > RemoteAccessEntry::kMaxPhoneNumberLength)
        return system_error::InvalidParameter;
    m_entries.insert(name, entry);
    return 0;
}

std::uint32_t InMemoryRemoteAccess::deleteEntry(const QString &name)
{
    QMutexLocker locker(&m_mutex);
    m_journal << QStringLiteral("delete ") + name;
    return m_entries.remove(name) > 0 ? 0 : system_error::FileNotFound;
}

std::uint32_t InMemoryRemoteAccess::dial(const DialParameters &parameters, DialCallback callback,
                                         ConnectionHandle *handle)
{
    QList<DialStep> steps;
    {
        QMutexLocker locker(&m_mutex);
        m_journal << QStringLiteral("dial ") + parameters.entryName;
        // Recorded before any check, so refused dials appear here and in the journal. They use up
        // a handle as well: if the first dial is refused it gets 0x1000, and the next one 0x1001.
        m_dials << parameters;
        // The system hands out a handle even for a dial it refuses at once.
        *handle = m_nextHandle++;
        if (m_dialError != 0)
            return m_dialError;
        if (parameters.size != DialParameters::kRecordSize || !m_entries.contains(parameters.entryName))
            return system_error::InvalidParameter;
        m_open << *handle;
        m_lastCallback = callback;
        steps = m_script;
    }
    // Called after the lock is released, because play() takes the same mutex and QMutex is not
    // recursive.
    if (!steps.isEmpty())
        play(callback, steps);
    return 0;
}

std::uint32_t InMemoryRemoteAccess::hangUp(ConnectionHandle handle)
{
    QMutexLocker locker(&m_mutex);
    m_journal << QStringLiteral("hang up %1").arg(handle);
    m_hangUps << handle;
    // A failed hang-up is still recorded, but its handle stays among the open connections.
    if (m_hangUpError != 0)
        return m_hangUpError;
    m_open.removeAll(handle);
    return 0;
}

void InMemoryRemoteAccess::play(DialCallback callback, const QList<DialStep> &steps)
{
    // The thread starts before it is stored, so callbacks may run before dial() has returned.
    std::thread delivery([callback, steps] {
        for (const DialStep &step : steps)
            callback(kDialEventMessage, step.state, step.error);
    });
    QMutexLocker locker(&m_mutex);
    m_deliveries.push_back(std::move(delivery));
}

} // namespace corvel::platform
