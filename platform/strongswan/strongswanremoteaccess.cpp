/*
 * Keeps a phone book in memory and turns calls on it into VICI commands to charon, sent over
 * short-lived connections. An import has to come before a dial, which copies the entry and the
 * credentials, loads the connection and hands it to an IkeDial. m_mutex guards the entries,
 * credentials, dial lists, observer and shutdown flag. It is held to copy or swap them and
 * released before charon is spoken to or a thread is joined, because the dials' callbacks take it
 * too.
 */
#include "platform/strongswan/strongswanremoteaccess.h"

#include <QDebug>

#include "platform/faults/systemerrors.h"
#include "platform/strongswan/charondaemon.h"
#include "platform/strongswan/ikedial.h"
#include "platform/strongswan/viciconnection.h"

namespace corvel::platform {

StrongSwanRemoteAccess::StrongSwanRemoteAccess(std::shared_ptr<CharonDaemon> daemon)
    : StrongSwanRemoteAccess(std::move(daemon), Waits())
{
}

StrongSwanRemoteAccess::StrongSwanRemoteAccess(std::shared_ptr<CharonDaemon> daemon, Waits waits)
    : m_daemon(std::move(daemon)), m_waits(waits)
{
}

StrongSwanRemoteAccess::~StrongSwanRemoteAccess()
{
    shutdown();
}

void StrongSwanRemoteAccess::setDialObserver(DialObserver observer)
{
    QMutexLocker locker(&m_mutex);
    m_observer = std::move(observer);
}

// Returns 0 only for a name that is well formed and still free. A name of 256 UTF-16 units passes,
// one of 257 does not, and a stored name gives AlreadyExists.
std::uint32_t StrongSwanRemoteAccess::validateEntryName(const QString &name)
{
    QMutexLocker locker(&m_mutex);
    if (name.isEmpty() || name.size() > 256 || name.startsWith(QLatin1Char('.')))
        return system_error::InvalidParameter;
    return m_entries.contains(name) ? system_error::AlreadyExists : 0;
}

std::uint32_t StrongSwanRemoteAccess::setEntryProperties(const QString &name, const RemoteAccessEntry &entry)
{
    // The record size must match exactly: an entry whose size is not 7824 is refused before the
    // phone book is touched.
    if (name.isEmpty() || name.size() > 256 || entry.size != kEntryRecordSize
        || entry.localPhoneNumber.size() > RemoteAccessEntry::kMaxPhoneNumberLength)
        return system_error::InvalidParameter;
    QMutexLocker locker(&m_mutex);
    // A small phone book: one entry per connection the client makes.
    if (!m_entries.contains(name) && m_entries.size() >= 16)
        return system_error::InvalidParameter;
    // insert() replaces an entry of the same name. With 16 entries stored, a seventeenth name is
    // refused above, but any of the 16 can still be changed.
    m_entries.insert(name, entry);
    return 0;
}

// A dial under way is not affected, since dial() works on its own copy of the entry.
std::uint32_t StrongSwanRemoteAccess::deleteEntry(const QString &name)
{
    QMutexLocker locker(&m_mutex);
    return m_entries.remove(name) > 0 ? 0 : system_error::FileNotFound;
}

// Checks m_shutDown twice: first to refuse early, then again when the credentials are stored,
// because the lock is free while charon starts and takes the key. Holding it throughout would make
// beginShutdown() wait for the very start it is meant to cut short.
std::uint32_t StrongSwanRemoteAccess::loadClientCredentials(const QByteArray &privateKeyDer,
                                                           const QByteArray &certificateDer,
                                                           const QList<QByteArray> &authoritiesDer)
{
    if (privateKeyDer.isEmpty() || certificateDer.isEmpty() || authoritiesDer.isEmpty())
        return system_error::InvalidData;
    {
        QMutexLocker locker(&m_mutex);
        if (m_shutDown)
            return system_error::InvalidState;
    }
    const Result<QString> running = m_daemon->ensureRunning();
    if (!running) {
        qWarning().noquote() << "IKE daemon unavailable:" << QString::fromStdString(running.failure().text());
        return system_error::NotSupported;
    }
    const QString socket = *running;
    ViciConnection connection;
    if (const Status opened = connection.open(socket, m_waits.commandMs); !opened) {
        qWarning().noquote() << "IKE daemon unavailable:" << QString::fromStdString(opened.failure().text());
        return system_error::NotSupported;
    }
    ViciMessage request;
    request.add("type", "any");
    request.add("data", privateKeyDer);
    const Result<ViciMessage> answer = connection.command("load-key", request, m_waits.commandMs);
    if (!answer) {
        qWarning().noquote() << "charon did not take the client's credentials:"
                             << QString::fromStdString(answer.failure().text());
        return system_error::InvalidData;
    }
    // This identifier is the handle for unloading the key later. If the answer has none it stays
    // empty, and unloadKey() then does nothing.
    const QByteArray keyId = answer->value("id").value_or(QByteArray());

    std::optional<IkeClientCredentials> previous;
    bool shutDown = false;
    {
        QMutexLocker locker(&m_mutex);
        shutDown = m_shutDown;
        if (!shutDown) {
            // The old credentials are only swapped out here; their key is unloaded after the lock
            // is released, as that waits for charon.
            previous = m_credentials;
            m_credentials = IkeClientCredentials { certificateDer, authoritiesDer, keyId };
        }
    }
    // The service began to stop meanwhile: its shutdown unloads only what it found.
    if (shutDown) {
        unloadKey(socket, keyId);
        return system_error::InvalidState;
    }
    // The same key loaded twice has the same identifier: it stays.
    if (previous && previous->keyId != keyId)
        unloadKey(socket, previous->keyId);
    return 0;
}

bool StrongSwanRemoteAccess::hasClientCredentials() const
{
    QMutexLocker locker(&m_mutex);
    return m_credentials.has_value();
}

void StrongSwanRemoteAccess::forgetKey(const QString &socket, const QByteArray &keyId)
{
    {
        QMutexLocker locker(&m_mutex);
        // A later import may have stored another key by now. That import unloads the key it
        // replaced, so the newer credentials must stay untouched here.
        if (!m_credentials || m_credentials->keyId != keyId)
            return;
        m_credentials.reset();
    }
    unloadKey(socket, keyId);
}

// Best effort: a failure is only logged, so callers carry on with their own result. It waits for
// charon, so call it without m_mutex held.
void StrongSwanRemoteAccess::unloadKey(const QString &socket, const QByteArray &keyId)
{
    if (keyId.isEmpty())
        return;
    ViciConnection connection;
    ViciMessage request;
    request.add("id", keyId);
    Status unloaded = connection.open(socket, m_waits.commandMs);
    // A failed open and a refused command both end up in `unloaded`, so one warning below serves
    // both.
    if (unloaded) {
        if (const Result<ViciMessage> answer = connection.command("unload-key", request, m_waits.commandMs); !answer)
            unloaded = answer.failure();
    }
    if (!unloaded)
        qWarning().noquote() << "charon did not unload the client's credentials:"
                             << QString::fromStdString(unloaded.failure().text());
}

// Returns 0 once the dial's thread has been started; whether the connection comes up is told later
// through the callback and the observer. *handle is written before the checks, so a refused dial
// uses up a number too. Numbers start at 1.
std::uint32_t StrongSwanRemoteAccess::dial(const DialParameters &parameters, DialCallback callback,
                                           ConnectionHandle *handle)
{
    pruneEnded();
    RemoteAccessEntry entry;
    std::optional<IkeClientCredentials> credentials;
    {
        QMutexLocker locker(&m_mutex);
        *handle = m_nextHandle++;
        if (m_shutDown)
            return system_error::InvalidState;
        if (parameters.size != DialParameters::kRecordSize || !m_entries.contains(parameters.entryName))
            return system_error::InvalidParameter;
        // Copies, so that an entry deleted or an import made from here on does not change this
        // dial halfway.
        entry = m_entries.value(parameters.entryName);
        credentials = m_credentials;
    }
    // forgetKey() clears the credentials along with the key, so a dial that follows it ends here
    // with NotFound until the next import.
    if (!credentials) {
        qWarning() << "No client certificate was imported for the IKEv2 dial";
        return system_error::NotFound;
    }
    const std::optional<ViciMessage> connectionMessage =
        IkeConnectionProfile::loadConnMessage(parameters.entryName, entry, *credentials);
    if (!connectionMessage)
        return system_error::InvalidParameter;

    const Result<QString> running = m_daemon->ensureRunning();
    if (!running) {
        qWarning().noquote() << "IKE daemon unavailable:" << QString::fromStdString(running.failure().text());
        return system_error::NotSupported;
    }
    const QString socket = *running;
    ViciConnection connection;
    Status loaded = connection.open(socket, m_waits.commandMs);
    if (loaded) {
        if (const Result<ViciMessage> answer = connection.command("load-conn", *connectionMessage, m_waits.commandMs);
            !answer)
            loaded = answer.failure();
    }
    if (!loaded) {
        qWarning().noquote() << "charon did not load the connection:" << QString::fromStdString(loaded.failure().text());
        return system_error::InvalidParameter;
    }

    // The sink outlives this call, so it captures the number and not the caller's pointer.
    const ConnectionHandle dialHandle = *handle;
    auto sink = [this, dialHandle, callback](std::uint32_t state, std::uint32_t error) {
        DialObserver observer;
        {
            // The observer is copied under the lock and called without it, so it may call back
            // into this service without deadlock. Once shutdown() has cleared m_observer, later
            // states reach the callback only.
            QMutexLocker locker(&m_mutex);
            observer = m_observer;
        }
        if (callback)
            callback(0xCCCD, state, error);
        if (observer)
            observer(dialHandle, state, error);
    };
    // The key is needed only to authenticate: once that is over, whatever
    // its outcome, it leaves charon (no re-authentication is configured).
    const QByteArray keyId = credentials->keyId;
    // Socket and key identifier are captured by value. If another key has been imported by the
    // time this runs, forgetKey() sees a different identifier and leaves the new one alone.
    auto authenticated = [this, socket, keyId] { forgetKey(socket, keyId); };
    auto ikeDial = std::make_shared<IkeDial>(socket, IkeConnectionProfile::connectionName(parameters.entryName),
                                             IkeDial::Waits { m_waits.commandMs, m_waits.initiateMs,
                                                              m_waits.terminateMs },
                                             sink, authenticated);
    {
        QMutexLocker locker(&m_mutex);
        // The service began to stop meanwhile: its shutdown hangs up only what it found.
        if (m_shutDown)
            return system_error::InvalidState;
        // Listed before it starts, so that a hang-up finds the dial as soon as its thread reports
        // anything.
        m_dials.insert(dialHandle, ikeDial);
    }
    ikeDial->start();
    return 0;
}

std::uint32_t StrongSwanRemoteAccess::hangUp(ConnectionHandle handle)
{
    pruneEnded();
    std::shared_ptr<IkeDial> ikeDial;
    {
        QMutexLocker locker(&m_mutex);
        // take() yields a null pointer for an unknown handle, so a second hang-up of the same dial
        // gets InvalidHandle. The move to m_ending happens under the same lock, which keeps the
        // dial in one of the two lists for shutdown() to find.
        ikeDial = m_dials.take(handle);
        if (ikeDial)
            m_ending.append(ikeDial);
    }
    if (!ikeDial)
        return system_error::InvalidHandle;
    // The termination runs on the dial's own thread: the caller does not wait.
    ikeDial->hangUp();
    return 0;
}

// dial() and hangUp() call this first, so finished threads are collected as the service is used.
// The joins come after the lock is released, since a dial's thread may need m_mutex to finish.
void StrongSwanRemoteAccess::pruneEnded()
{
    QList<std::shared_ptr<IkeDial>> done;
    {
        QMutexLocker locker(&m_mutex);
        for (auto it = m_ending.begin(); it != m_ending.end();) {
            if ((*it)->isFinished()) {
                done.append(*it);
                // erase() returns the next element, so the iterator advances only in the other
                // branch.
                it = m_ending.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const std::shared_ptr<IkeDial> &ikeDial : done)
        ikeDial->join();
}

void StrongSwanRemoteAccess::beginShutdown()
{
    {
        QMutexLocker locker(&m_mutex);
        // The flag goes up before the daemon is closed, so a dial or import that begins after the
        // close is turned away before it asks for charon to run.
        m_shutDown = true;
    }
    m_daemon->close();
}

// Everything is moved out under one lock, so a repeated call, such as the destructor's after an
// explicit one, finds no dials and no credentials left and only stops the daemon again.
bool StrongSwanRemoteAccess::shutdown()
{
    QList<std::shared_ptr<IkeDial>> dials;
    std::optional<IkeClientCredentials> credentials;
    {
        QMutexLocker locker(&m_mutex);
        m_shutDown = true;
        dials = m_dials.values() + m_ending;
        m_dials.clear();
        m_ending.clear();
        credentials = m_credentials;
        // With the credentials gone, a forgetKey() from a dial that is ending returns early, and
        // the key is unloaded once, below.
        m_credentials.reset();
        m_observer = nullptr;
    }
    // All dials are told to hang up before the first join, so their terminations overlap: three
    // that take 2 s each cost about 2 s, not 6.
    for (const std::shared_ptr<IkeDial> &ikeDial : dials)
        ikeDial->hangUp();
    for (const std::shared_ptr<IkeDial> &ikeDial : dials)
        ikeDial->join();
    // Charon must still be running for the unload, so this comes before stop(). An empty path
    // skips it.
    const QString socket = m_daemon->socketPath();
    if (credentials && !socket.isEmpty())
        unloadKey(socket, credentials->keyId);
    return m_daemon->stop();
}

} // namespace corvel::platform
