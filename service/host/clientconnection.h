#pragma once

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

namespace corvel {

class ClientConnectionServer;
class HeldBytesBudget;
class IpcServer;
namespace platform {
class IkeConnections;
}

// One client admitted on the main socket, served on a thread of its own: its
// bounded connection, the remote-object host and the fronts of both
// interfaces live there. A call that waits on something outside the service
// (the proxy core, the owned adapter tool, the IKE daemon) holds only this
// connection; the calls that change the machine's shared set-up run on the
// dispatcher's thread, one of the user's at a time. Made, asked and deleted
// on the dispatcher's thread, which waits for the connection's thread only
// when the connection goes.
class ClientConnection : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        quint32 userId = 0;
        // The service's number of the connection, from 1, never reused.
        quint64 number = 0;
        IpcServer *dispatcher = nullptr;
        platform::IkeConnections *ikeConnections = nullptr;
        quint32 maxMessageBytes = 0;
        // What its messages draw from beyond one read; none: no bound but the message's.
        std::shared_ptr<HeldBytesBudget> heldBytes;
    };

    // Takes the connection (BoundedMessageDevice::takeConnection).
    ClientConnection(int descriptor, Settings settings);
    // Ends the connection's thread; a call under way there ends at once.
    ~ClientConnection() override;

    quint32 userId() const { return settings.userId; }
    // The service stops: a call that waits ends at once, and so does every
    // one that follows.
    void interrupt();
    // An IKEv2 connection's state, sent on when the connection is this client's.
    void deliverIkev2State(quint64 connection, quint32 state, quint32 end);

signals:
    // The client went, and what only it used ended with it (its proxy core):
    // the connection may go.
    void released();

private:
    const Settings settings;
    // Set when the connection goes: a call still waiting for the
    // dispatcher's thread, which is then waiting for this one, gives up.
    std::atomic<bool> going { false };
    QThread thread;
    // Lives on the connection's thread; deleted there when it ends.
    ClientConnectionServer *server;
};

} // namespace corvel
