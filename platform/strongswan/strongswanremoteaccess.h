#pragma once

#include <QMap>
#include <QMutex>

#include <functional>
#include <memory>

#include "platform/remoteaccess/remoteaccess.h"
#include "platform/strongswan/ikeconnectionprofile.h"

namespace corvel::platform {

class CharonDaemon;
class IkeDial;

// The remote-access service on strongSwan: the phone book is kept here, a
// dial loads the entry into charon as a connection and initiates it, and
// charon's events become dial states; a hang-up terminates the connection
// and unloads it. The client's key is loaded into charon by the certificate
// import and unloaded once a dial's authentication is over, or at shutdown.
// Any thread: an import or a dial waits for charon on its caller's thread.
class StrongSwanRemoteAccess : public RemoteAccess
{
public:
    // Each dial's states with its handle, on the dial's own thread.
    using DialObserver = std::function<void(ConnectionHandle, std::uint32_t state, std::uint32_t error)>;

    struct Waits
    {
        int commandMs = 5000;   // for charon's answer to one command
        int initiateMs = 25000; // for an initiation, within the client's dial time-out
        int terminateMs = 3000; // for a hang-up's termination
    };

    // The record size this service lays an entry out in.
    static constexpr std::uint32_t kEntryRecordSize = 7824;

    explicit StrongSwanRemoteAccess(std::shared_ptr<CharonDaemon> daemon);
    StrongSwanRemoteAccess(std::shared_ptr<CharonDaemon> daemon, Waits waits);
    ~StrongSwanRemoteAccess() override;

    void setDialObserver(DialObserver observer);

    // Loads the client's key into charon and keeps its certificate and
    // authorities for the connections dialled from now on; replaces what an
    // earlier import loaded. 0, or the reason's system error.
    std::uint32_t loadClientCredentials(const QByteArray &privateKeyDer, const QByteArray &certificateDer,
                                        const QList<QByteArray> &authoritiesDer);
    // Whether a client key is loaded in charon now.
    bool hasClientCredentials() const;

    // From now on nothing new is loaded or dialled, and a start of charon
    // under way gives up at once; what runs is left to shutdown().
    void beginShutdown();
    // Hangs up every dial, unloads every connection and key loaded here and
    // ends our own charon.
    bool shutdown();

    std::uint32_t validateEntryName(const QString &name) override;
    std::uint32_t entryRecordSize() override { return kEntryRecordSize; }
    std::uint32_t setEntryProperties(const QString &name, const RemoteAccessEntry &entry) override;
    std::uint32_t deleteEntry(const QString &name) override;
    std::uint32_t dial(const DialParameters &parameters, DialCallback callback, ConnectionHandle *handle) override;
    std::uint32_t hangUp(ConnectionHandle handle) override;

private:
    void unloadKey(const QString &socket, const QByteArray &keyId);
    // Unloads the key and forgets the credentials, unless a later import replaced them.
    void forgetKey(const QString &socket, const QByteArray &keyId);
    // Joins the hung-up dials whose threads are done.
    void pruneEnded();

    std::shared_ptr<CharonDaemon> m_daemon;
    Waits m_waits;
    mutable QMutex m_mutex;
    QMap<QString, RemoteAccessEntry> m_entries;
    QMap<ConnectionHandle, std::shared_ptr<IkeDial>> m_dials;
    // Hung up, still terminating on their own threads.
    QList<std::shared_ptr<IkeDial>> m_ending;
    std::optional<IkeClientCredentials> m_credentials;
    DialObserver m_observer;
    ConnectionHandle m_nextHandle = 1;
    bool m_shutDown = false;
};

} // namespace corvel::platform
