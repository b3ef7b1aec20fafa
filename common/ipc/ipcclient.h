#pragma once

#include <QObject>
#include <QRemoteObjectNode>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class IpcInterfaceReplica;
class IpcProcessInterfaceReplica;
class IpcRemoteAccessInterfaceReplica;

namespace corvel {

// A thread's connection to the privileged service: each thread that calls
// the service holds its own node and replica, made on first use and destroyed
// with the thread. Calls made while the service is down are lost without a
// word, so every wait here has a time-out.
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

    // The name of the service's local server; the whole text, prefix
    // included, is the pipe name.
    static QString servicePipeName();
    // The node's address of that pipe: the scheme "local:" in front of the
    // name, so the text begins with "local:" twice.
    static QString serviceUrl();
    // The address of privileged process n's own pipe.
    static QString processUrl(int processNumber);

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

    // This thread's remote-access replica on the main pipe when the service
    // answers within the wait and the replica is valid, else null.
    static QSharedPointer<IpcRemoteAccessInterfaceReplica> RemoteAccessInterface();

    // The process number in an answer to createPrivilegedProcess: a positive
    // integer; anything else (0, -1, another type) is no process.
    static std::optional<int> processNumber(const QVariant &answer);

    ~IpcClient() override;

    // Null when the node could not be set up. Callers wait for the source with
    // their own time-out.
    QSharedPointer<IpcInterfaceReplica> ipcInterface() const { return m_interface; }

    // This thread's replica when the service answers within the wait and the
    // replica is valid, else null.
    static QSharedPointer<IpcInterfaceReplica> validInterface();

private:
    IpcClient();

    QRemoteObjectNode m_node;
    QSharedPointer<IpcInterfaceReplica> m_interface;
    QSharedPointer<IpcRemoteAccessInterfaceReplica> m_remoteAccess;
};

} // namespace corvel
