#include "service/host/clientconnection.h"

#include <QLocalSocket>
#include <QRemoteObjectHost>

#include <memory>

#include "service/host/ipcinterfacefront.h"
#include "service/host/remoteaccessfront.h"
#include "service/ipc/boundedmessagedevice.h"
#include "service/ipc/ipcserver.h"

namespace corvel {

// The connection's side on its own thread: the host with the device it
// reads and the fronts it publishes.
class ClientConnectionServer : public QObject
{
public:
    ClientConnectionServer(QLocalSocket *socket, const ClientConnection::Settings &settings,
                           const std::atomic<bool> &going, ClientConnection *owner)
        : socket(socket), settings(settings), going(going), owner(owner)
    {
    }

    // On its thread, once it runs.
    void serve()
    {
        host = std::make_unique<QRemoteObjectHost>();
        const std::atomic<bool> *connectionGoes = &going;
        auto *front = new IpcInterfaceFront(settings.dispatcher, settings.userId, host.get());
        front->setAbandonTest([connectionGoes] { return connectionGoes->load(); });
        IpcServer *dispatcher = settings.dispatcher;
        remoteAccessFront = new IpcRemoteAccessFront(
                settings.remoteAccess, [dispatcher] { return dispatcher->isShuttingDown(); }, host.get());
        remoteAccessFront->setDialBudget(&dispatcher->callBudget(), settings.userId);
        // The connection goes with its host, after it.
        auto *device = new BoundedMessageDevice(socket, settings.maxMessageBytes, host.get());
        host->addHostSideConnection(device);
        host->enableRemoting(front);
        host->enableRemoting(remoteAccessFront);
        connect(device, &BoundedMessageDevice::disconnected, this, [this] {
            ClientConnection *to = owner;
            QMetaObject::invokeMethod(to, [to] { emit to->released(); }, Qt::QueuedConnection);
        });
    }

    void deliver(quint64 handle, quint32 state, quint32 error)
    {
        if (remoteAccessFront)
            remoteAccessFront->deliver(handle, state, error);
    }

private:
    QLocalSocket *socket;
    const ClientConnection::Settings &settings;
    const std::atomic<bool> &going;
    ClientConnection *owner;
    std::unique_ptr<QRemoteObjectHost> host;
    IpcRemoteAccessFront *remoteAccessFront = nullptr;
};

ClientConnection::ClientConnection(QLocalSocket *socket, Settings settings)
    : settings(std::move(settings))
    , server(new ClientConnectionServer(socket, this->settings, going, this))
{
    thread.setObjectName(QStringLiteral("client connection"));
    // Goes with the connection's side until its device takes it.
    socket->setParent(server);
    server->moveToThread(&thread);
    connect(&thread, &QThread::finished, server, &QObject::deleteLater);
    thread.start();
    ClientConnectionServer *connection = server;
    QMetaObject::invokeMethod(connection, [connection] { connection->serve(); }, Qt::QueuedConnection);
}

ClientConnection::~ClientConnection()
{
    going = true;
    thread.requestInterruption();
    thread.quit();
    thread.wait();
}

void ClientConnection::interrupt()
{
    thread.requestInterruption();
}

void ClientConnection::deliverDialState(quint64 handle, quint32 state, quint32 error)
{
    ClientConnectionServer *connection = server;
    QMetaObject::invokeMethod(
            connection, [connection, handle, state, error] { connection->deliver(handle, state, error); },
            Qt::QueuedConnection);
}

} // namespace corvel
