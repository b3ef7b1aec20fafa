#include "service/ipc/processpipe.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaEnum>
#include <QRemoteObjectHost>
#include <QTimer>

#include <memory>

#include "platform/system/peeridentity.h"
#include "service/base/pipepeercheck.h"
#include "service/ipc/boundedmessagedevice.h"
#include "service/ipc/remoteobjectsgate.h"

namespace corvel {

// The pipe's side on its own thread: the listener with its peer check, the
// remote-object host and the process it publishes. It decides when the pipe
// is of no further use and tells its owner, on the owner's thread.
class ProcessPipeServer : public QObject
{
public:
    ProcessPipeServer(const ProcessPipe::Settings &settings, ProcessPipe *owner);

    bool listen(const QString &path, QString *error);
    void moveToThreadWithParts(QThread *thread);
    // On its thread, once it runs.
    void serve();
    // On its thread: ends a running child and tells the owner whether it ended.
    void tryStop();

    const IpcServerProcess &process() const { return *ipcProcess; }
    IpcServerProcess &process() { return *ipcProcess; }

private:
    void acceptConnections();
    void peerGone();
    // Queued, so no object goes inside its own signal.
    void scheduleRelease();
    void releaseIfDone();
    void releaseIfNeverConnected();
    void release();

    const ProcessPipe::Settings &settings;
    ProcessPipe *owner;
    // Hosts go before the processes they publish, listeners and their
    // sockets last: members go in the reverse order.
    std::unique_ptr<QLocalServer> listener;
    std::unique_ptr<IpcServerProcess> ipcProcess;
    std::unique_ptr<QRemoteObjectHost> host;
    int connectedPeers = 0;
    bool everConnected = false;
    bool published = false;
    bool releasedAlready = false;
};

ProcessPipeServer::ProcessPipeServer(const ProcessPipe::Settings &settings, ProcessPipe *owner)
    : settings(settings)
    , owner(owner)
    , listener(std::make_unique<QLocalServer>())
    , ipcProcess(std::make_unique<IpcServerProcess>(settings.environment))
    , host(std::make_unique<QRemoteObjectHost>())
{
    // The files its client names are opened with that user's rights.
    ipcProcess->setCaller(CallerIdentity::ofUser(settings.ownerUserId));
    listener->setSocketOptions(QLocalServer::WorldAccessOption);
    connect(listener.get(), &QLocalServer::newConnection, this, &ProcessPipeServer::acceptConnections);
    connect(host.get(), &QRemoteObjectHost::error, this, [](QRemoteObjectNode::ErrorCode code) {
        qDebug().noquote() << "QRemoteObjectHost::error"
                           << QMetaEnum::fromType<QRemoteObjectNode::ErrorCode>().valueToKey(code);
    });
    connect(host.get(), &QObject::destroyed, this, [] { qDebug() << "QRemoteObjectHost::destroyed"; });
    // A process whose child ended and whose client left is released.
    connect(ipcProcess.get(), &IpcProcessInterfaceSource::finished, this, &ProcessPipeServer::scheduleRelease);
    connect(ipcProcess.get(), &IpcProcessInterfaceSource::errorOccurred, this, &ProcessPipeServer::scheduleRelease);
    connect(ipcProcess.get(), &IpcProcessInterfaceSource::finished, this, [owner] {
        QMetaObject::invokeMethod(owner, [owner] { emit owner->childEnded(); }, Qt::QueuedConnection);
    });
}

bool ProcessPipeServer::listen(const QString &path, QString *error)
{
    // Whatever lies at the socket's place (a previous run's socket, or
    // anything else) is not this process's.
    QLocalServer::removeServer(path);
    if (!listener->listen(path)) {
        *error = listener->errorString();
        return false;
    }
    // Every byte a client sends carries its sender's credentials, from the first.
    if (!BoundedMessageDevice::passCredentials(listener->socketDescriptor())) {
        *error = QStringLiteral("SO_PASSCRED failed");
        listener->close();
        return false;
    }
    return true;
}

void ProcessPipeServer::moveToThreadWithParts(QThread *thread)
{
    listener->moveToThread(thread);
    host->moveToThread(thread);
    ipcProcess->moveToThreadWithChildProcess(thread);
    moveToThread(thread);
}

void ProcessPipeServer::serve()
{
    QTimer::singleShot(settings.limits.processConnectWaitMs, this, &ProcessPipeServer::releaseIfNeverConnected);
}

void ProcessPipeServer::acceptConnections()
{
    qDebug() << "IpcServer new connection";
    while (QLocalSocket *socket = listener->nextPendingConnection()) {
        const qintptr fd = socket->socketDescriptor();
        const std::optional<quint32> userId = settings.peerIdentity->clientUserId(fd);
        // The client program, and only one run by the user that created the process.
        if (!verifyPipeClientBeforeGreeting(fd, settings.clientImagePath, *settings.peerIdentity) || !userId
            || *userId != settings.ownerUserId) {
            qWarning() << "Rejected unauthorized privileged-process client";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (connectedPeers >= settings.limits.connectionsPerProcessPipe) {
            qWarning() << "Refusing a privileged-process client: the pipe has as many connections as it may";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++connectedPeers;
        everConnected = true;
        const RemoteObjectsGate &gate = RemoteObjectsGate::processInterface();
        auto *device = new BoundedMessageDevice(
                BoundedMessageDevice::takeConnection(socket), settings.limits.maxProcessMessageBytes,
                [&gate](QByteArrayView body) { return gate.admits(body); }, listener.get());
        if (settings.heldBytes)
            device->drawFrom(settings.heldBytes, settings.ownerUserId);
        connect(device, &BoundedMessageDevice::disconnected, this, &ProcessPipeServer::peerGone);
        host->addHostSideConnection(device);
        // Published once; later clients of the pipe find it on the same host.
        if (!published)
            published = host->enableRemoting(ipcProcess.get());
    }
}

// The host keeps writing to its connections until it ends: a socket goes with
// its listener, after the host.
void ProcessPipeServer::peerGone()
{
    --connectedPeers;
    // Its client holds the child's replica until it stopped the child: one
    // that left without, ended or killed, leaves a child nobody stops or
    // reads, and a tunnel nobody carries. It goes with its client.
    if (connectedPeers == 0 && ipcProcess->childState() != QProcess::NotRunning) {
        qWarning() << "A privileged process's client left while its child ran: the child is ended";
        ipcProcess->stopAndConfirm();
    }
    scheduleRelease();
}

void ProcessPipeServer::scheduleRelease()
{
    QTimer::singleShot(0, this, &ProcessPipeServer::releaseIfDone);
}

void ProcessPipeServer::releaseIfDone()
{
    if (everConnected && connectedPeers == 0 && ipcProcess->childState() == QProcess::NotRunning)
        release();
}

// The client asks for the pipe and connects at once; one left unused only
// holds a listener.
void ProcessPipeServer::releaseIfNeverConnected()
{
    if (everConnected)
        return;
    qDebug() << "Releasing a privileged process pipe that no client connected to";
    release();
}

void ProcessPipeServer::release()
{
    if (releasedAlready)
        return;
    releasedAlready = true;
    // No client reaches the pipe from here on; its objects go with the thread.
    listener->close();
    ProcessPipe *to = owner;
    QMetaObject::invokeMethod(to, [to] { emit to->released(); }, Qt::QueuedConnection);
}

void ProcessPipeServer::tryStop()
{
    const bool stopped = ipcProcess->stopAndConfirm() && ipcProcess->childState() == QProcess::NotRunning;
    ProcessPipe *to = owner;
    QMetaObject::invokeMethod(to, [to, stopped] { to->stopTried(stopped); }, Qt::QueuedConnection);
}

ProcessPipe::ProcessPipe(Settings settings)
    : settings(std::move(settings))
    , server(new ProcessPipeServer(this->settings, this))
{
    thread.setObjectName(QStringLiteral("process pipe %1").arg(this->settings.number));
}

ProcessPipe::~ProcessPipe()
{
    if (!serving) {
        delete server;
        return;
    }
    // A client's wait on the thread ends on this request; the pipe's objects
    // are deleted on their thread as it finishes.
    thread.requestInterruption();
    thread.quit();
    thread.wait();
}

bool ProcessPipe::open(const QString &path, QString *error)
{
    if (!server->listen(path, error))
        return false;
    server->moveToThreadWithParts(&thread);
    connect(&thread, &QThread::finished, server, &QObject::deleteLater);
    thread.start();
    serving = true;
    ProcessPipeServer *pipeServer = server;
    QMetaObject::invokeMethod(pipeServer, [pipeServer] { pipeServer->serve(); }, Qt::QueuedConnection);
    return true;
}

bool ProcessPipe::holdsTunLink(const QString &name) const
{
    return server->process().holdsTunLink(name);
}

bool ProcessPipe::holdsLink(const QString &name) const
{
    return server->process().holdsLink(name);
}

void ProcessPipe::beginStopping(std::function<void()> onEvent)
{
    onStopEvent = std::move(onEvent);
    IpcServerProcess &process = server->process();
    process.beginStopping();
    connect(&process, &IpcProcessInterfaceSource::finished, this, [this] {
        if (onStopEvent)
            onStopEvent();
    });
    connect(&process, &IpcProcessInterfaceSource::errorOccurred, this, [this] {
        if (onStopEvent)
            onStopEvent();
    });
}

bool ProcessPipe::confirmStopped()
{
    if (confirmed || server->process().stoppedForGood()) {
        confirmed = true;
        return true;
    }
    if (serving && !stopCheckPending) {
        stopCheckPending = true;
        ProcessPipeServer *pipeServer = server;
        QMetaObject::invokeMethod(pipeServer, [pipeServer] { pipeServer->tryStop(); }, Qt::QueuedConnection);
    }
    return false;
}

void ProcessPipe::stopTried(bool stopped)
{
    stopCheckPending = false;
    confirmed = confirmed || stopped;
    if (onStopEvent)
        onStopEvent();
}

} // namespace corvel
