#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QRemoteObjectNode>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class IpcInterfaceReplica;
class IpcProcessInterfaceReplica;
class IpcIkev2InterfaceReplica;
class QLocalSocket;
class QRemoteObjectPendingCall;
class QRemoteObjectReplica;

namespace corvel {

class BoundedCallSocket;

// A thread's connection to the privileged service: each thread that calls
// the service holds its own node and replica, made on first use and destroyed
// with the thread. Calls made while the service is down are lost without a
// word, so every wait here has a time-out. Every socket to the service, the
// main one and each privileged process's, is handed to a node only after its
// peer passed the service check (servicepeercheck.h) and the service's first
// bytes came (its door refuses a client that spoke before them); a refused
// peer is logged and gets nothing. A call larger than the service takes
// fails at once, in words, without reaching it.
class IpcClient : public QObject
{
    Q_OBJECT
public:
    // How long the calling thread blocks at most.
    struct Waits
    {
        int serviceMs = 1000;        // for the service's replica, before every use
        int createProcessMs = 3000;  // for the answer to createPrivilegedProcess
        int processReplicaMs = 3000; // for the process's own replica
    };

    // The service's socket: an absolute path in its run-time folder.
    static QString servicePipeName();
    // The node's address of that socket: the scheme "local:" in front of it.
    static QString serviceUrl();
    // The address of privileged process n's own socket.
    static QString processUrl(int processNumber);

    // Why the last program serving the service's socket was refused, in
    // words; empty while none was, or once a later one passed.
    static QString lastRefusal();
    // Opens the service's socket, checks its peer and closes it again,
    // sending nothing: why the service does not serve it (nothing does, or
    // another program), in words; empty only when the service does.
    static QString checkServiceNow(int waitMs);

    static Waits waits();
    // For every thread from now on; tests shorten them.
    static void setWaits(const Waits &waits);

    static IpcClient *Instance();

    // This thread's replica once the service answers (also when it is not
    // valid, with a warning), else null.
    static QSharedPointer<IpcInterfaceReplica> Interface();
    // Runs the function with this thread's replica when the service answers
    // and the replica is valid; otherwise logs that the service is not running.
    static void withInterface(const std::function<void(const QSharedPointer<IpcInterfaceReplica> &)> &function);
    // A new privileged process on its own pipe, or null. Dropping the last
    // handle deletes the replica, then its node.
    static QSharedPointer<IpcProcessInterfaceReplica> CreatePrivilegedProcess();

    // Calls a slot of the service's interface that takes nothing and answers
    // bool (by its name), and answers true only when the service answered
    // true within the wait. The call is written and its answer read on this
    // thread's socket itself, with no event loop while it waits; once the
    // answer is in, the thread's events that came meanwhile are handled, as
    // a wait in an event loop would have handled them before it returned.
    // Through the replica while something of the node's is under way on the
    // socket.
    static bool ask(const char *slotName, int waitMs);

    // This thread's IKEv2 replica on the main pipe when the service answers
    // within the wait and the replica is valid, else null.
    static QSharedPointer<IpcIkev2InterfaceReplica> Ikev2Interface();

    // The process number in an answer to createPrivilegedProcess: a positive
    // integer; anything else (0, -1, another type) is no process.
    static std::optional<int> processNumber(const QVariant &answer);

    // How many connections to the service this thread has made so far: a
    // new number means a service started again, even between two calls.
    static quint64 connectionsMade();

    ~IpcClient() override;

    // Null when the node could not be set up. Callers wait for the source with
    // their own time-out.
    QSharedPointer<IpcInterfaceReplica> ipcInterface() const { return m_interface; }

    // This thread's replica when the service answers within the wait and the
    // replica is valid, else null.
    static QSharedPointer<IpcInterfaceReplica> validInterface();

private:
    IpcClient();

    // A connected socket whose peer passed the check, child of parent, that
    // sends no call larger than the pipe's bound (BoundedCallSocket); tries
    // until the deadline. Null when none came.
    static BoundedCallSocket *openCheckedSocket(const QString &path, quint32 maxMessageBytes, QObject *parent,
                                                const QDeadlineTimer &deadline);
    // Hands a checked socket to this thread's node once the service greeted
    // it (a socket still waiting for that is kept for the next call); a node
    // that lost its socket is replaced by a fresh one (with a fresh replica).
    bool connectToService(const QDeadlineTimer &deadline);
    void makeNode();

    QSharedPointer<IpcInterfaceReplica> m_interface;
    QSharedPointer<IpcIkev2InterfaceReplica> m_ikev2;
    QPointer<BoundedCallSocket> m_socket;
    bool m_nodeUsed = false;
    quint64 m_connectionsMade = 0;
    // The serial numbers of calls made by ask, far from the replica's own
    // (counted from 1), so that no answer is taken for the other's.
    qint32 m_nextDirectSerial = kFirstDirectSerial;
    static constexpr qint32 kFirstDirectSerial = 1 << 30;
};

} // namespace corvel
