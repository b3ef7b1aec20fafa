/*
 * Runs one client's remote-object host on a thread of its own and ties that thread's life to a
 * ClientConnection on the owner's thread. The constructor moves a server object to the new thread
 * and queues serve(), which builds the host, the device and the fronts there. Later calls cross
 * over as queued invocations, and the end of the client comes back as a queued released(). The
 * server side refers to its owner's settings and going flag, so the owner's destructor waits for
 * the thread before those members go.
 */
#include "service/host/clientconnection.h"

#include <QRemoteObjectHost>

#include <memory>

#include "service/host/ipcinterfacefront.h"
#include "service/host/ikev2front.h"
#include "service/ipc/boundedmessagedevice.h"
#include "service/ipc/directanswers.h"
#include "service/ipc/ipcserver.h"
#include "service/ipc/remoteobjectsgate.h"

#include <unistd.h>

namespace corvel {

// The connection's side on its own thread: the host with the device it
// reads and the fronts it publishes.
class ClientConnectionServer : public QObject
{
public:
    // Runs on the owner's thread, so it only stores its arguments; objects tied to a thread wait
    // for serve().
    ClientConnectionServer(int connection, const ClientConnection::Settings &settings,
                           const std::atomic<bool> &going, ClientConnection *owner)
        : connection(connection), settings(settings), going(going), owner(owner)
    {
    }

    ~ClientConnectionServer() override
    {
        // Never served: the connection is still this side's.
        if (connection >= 0)
            ::close(connection);
    }

    // On its thread, once it runs.
    void serve()
    {
        // Made here rather than in the constructor, so that the host and the children given to it
        // belong to the connection's thread.
        host = std::make_unique<QRemoteObjectHost>();
        const std::atomic<bool> *connectionGoes = &going;
        auto *front = new IpcInterfaceFront(settings.dispatcher, settings.userId, settings.number, host.get());
        front->setAbandonTest([connectionGoes] { return connectionGoes->load(); });
        IpcServer *dispatcher = settings.dispatcher;
        ikev2Front = new IpcIkev2Front(
                settings.ikeConnections, settings.userId, [dispatcher] { return dispatcher->isShuttingDown(); },
                host.get());
        ikev2Front->setConnectBudget(&dispatcher->callBudget());
        ikev2Front->setProtection(dispatcher->ikev2Hold(settings.userId));
        // The connection goes with its host, after it.
        const RemoteObjectsGate &gate = RemoteObjectsGate::mainInterface();
        auto *device = new BoundedMessageDevice(
                connection, settings.maxMessageBytes, [&gate](QByteArrayView body) { return gate.admits(body); },
                host.get());
        if (settings.heldBytes)
            device->drawFrom(settings.heldBytes, settings.userId);
        // The device owns the descriptor from here on; -1 keeps the destructor from closing it a
        // second time.
        connection = -1;
        directAnswers = DirectAnswers::forMainInterface(front);
        const DirectAnswers *answers = directAnswers.get();
        device->answerDirectly([answers](QByteArrayView body) { return answers->question(body); });
        host->addHostSideConnection(device);
        host->enableRemoting(front);
        host->enableRemoting(ikev2Front);
        connect(device, &BoundedMessageDevice::disconnected, this, [this] {
            // On this thread, where its calls ran: none is under way now.
            settings.dispatcher->clientConnectionEnded(settings.number);
            // The owner is still there at this point, because its destructor waits for this
            // thread. The signal is queued to the owner's thread, so a handler that deletes the
            // owner does not end up waiting for the very thread it runs on.
            ClientConnection *to = owner;
            QMetaObject::invokeMethod(to, [to] { emit to->released(); }, Qt::QueuedConnection);
        });
    }

    void deliver(quint64 connection, quint32 state, quint32 end)
    {
        // The front exists only once serve() has run; it belongs to the host.
        if (ikev2Front)
            ikev2Front->deliver(connection, state, end);
    }

private:
    int connection;
    const ClientConnection::Settings &settings;
    const std::atomic<bool> &going;
    ClientConnection *owner;
    // Outlives the host and the device that asks it.
    std::unique_ptr<DirectAnswers> directAnswers;
    std::unique_ptr<QRemoteObjectHost> host;
    IpcIkev2Front *ikev2Front = nullptr;
};

// The member is read through this->settings because the parameter of the same name has been moved
// from. The server has no parent, as Qt does not move an object with a parent to another thread.
// Its deletion hangs on finished, so it is destroyed on the thread where its host and device live.
ClientConnection::ClientConnection(int descriptor, Settings settings)
    : settings(std::move(settings))
    , server(new ClientConnectionServer(descriptor, this->settings, going, this))
{
    thread.setObjectName(QStringLiteral("client connection"));
    server->moveToThread(&thread);
    connect(&thread, &QThread::finished, server, &QObject::deleteLater);
    thread.start();
    ClientConnectionServer *connection = server;
    QMetaObject::invokeMethod(connection, [connection] { connection->serve(); }, Qt::QueuedConnection);
}

// The flag must be set before the wait: a call on the connection's thread may be waiting for this
// thread, and without the flag the two would wait for each other. The interruption reaches calls
// that wait on something else, and quit() ends the event loop once the current call has returned.
ClientConnection::~ClientConnection()
{
    going = true;
    thread.requestInterruption();
    thread.quit();
    thread.wait();
}

// Leaves the event loop running; the thread ends only with the destructor.
void ClientConnection::interrupt()
{
    thread.requestInterruption();
}

// The values are copied into the queued call, so the caller does not wait. It was posted after
// serve(), so it also runs after it.
void ClientConnection::deliverIkev2State(quint64 ikev2Connection, quint32 state, quint32 end)
{
    ClientConnectionServer *connection = server;
    QMetaObject::invokeMethod(
            connection, [connection, ikev2Connection, state, end] { connection->deliver(ikev2Connection, state, end); },
            Qt::QueuedConnection);
}

} // namespace corvel
