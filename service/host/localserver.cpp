#include "service/host/localserver.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/logging/classloggers.h"
#include "platform/installation/runtimefolder.h"
#include "platform/strongswan/charondaemon.h"
#include "platform/strongswan/ikeconnections.h"
#include "platform/system/peeridentity.h"
#include "service/base/pipepeercheck.h"
#include "service/host/clientconnection.h"
#include "service/host/clientmemory.h"
#include "service/host/owneddnshooks.h"
#include "service/host/serviceapplication.h"
#include "service/ipc/boundedmessagedevice.h"
#include "service/ipc/servicelogcontrol.h"
#include "service/network/control/networkcontrol.h"
#include "service/network/killswitch/killswitch.h"
#include "service/privileged/ipcserverprocess.h"

namespace corvel {

namespace {

constexpr quint32 kChildrenStep = 4;
constexpr quint32 kLastStep = 9;
constexpr quint32 kDoneStep = 10;
// A child asked to end is killed after its grace and waited for a second
// more: by then, with a second to spare, each has ended unless it cannot.
constexpr int kChildrenEndMs = PrivilegedProcessEnvironment::kEndGraceMs + 2000;

// What each step of the stop does, in words.
QString shutdownActivity(quint32 number)
{
    switch (number) {
    case 0: return QStringLiteral("refusing new work");
    case 1: return QStringLiteral("stopping the proxy core");
    case 2: return QStringLiteral("restoring resolvers");
    case 3: return QStringLiteral("flushing DNS");
    case 4: return QStringLiteral("waiting for privileged processes to end");
    case 5: return QStringLiteral("releasing the owned adapter");
    case 6: return QStringLiteral("clearing saved routes");
    case 7: return QStringLiteral("deactivating the tunnel daemon");
    case 8: return QStringLiteral("lifting the IPv6 block");
    case 9: return QStringLiteral("disabling the kill switch");
    default: return {};
    }
}

LocalServerParts withIkeConnections(LocalServerParts parts)
{
    if (!parts.ikeConnections)
        parts.ikeConnections = std::make_shared<platform::IkeConnections>(
            std::make_shared<platform::CharonDaemon>(platform::CharonDaemon::serviceSettings()));
    return parts;
}

IpcServerWorkers workersFor(const LocalServerParts &parts)
{
    IpcServerWorkers workers;
    workers.network = parts.network;
    workers.ownedTap = parts.ownedTap;
    workers.log = parts.log;
    workers.peerIdentity = parts.peerIdentity;
    workers.clientImagePath = parts.clientImagePath;
    workers.limits = parts.limits;
    workers.ikev2ConnectionsHeld = [connections = parts.ikeConnections] { return connections->holdsAny(); };
    workers.dispatcherTurn = ServiceApplication::dispatcherTurn();
    return workers;
}

void warnCleanupIncomplete()
{
    class_loggers::wgDaemonServer.warning() << "Service daemon cleanup did not complete";
}

} // namespace

LocalServer::LocalServer(LocalServerParts parts, QObject *parent)
    : QObject(parent)
    , parts(withIkeConnections(std::move(parts)))
    , ipcServer(workersFor(this->parts), this)
    , daemonServer(this->parts.daemonPipe)
    , daemon([] { return KillSwitch::instance()->disableKillSwitch(); })
{
    if (!this->parts.peerIdentity)
        this->parts.peerIdentity = &PeerIdentity::system();
    ClientMemory::mapLargeBlocksApart();
    if (this->parts.clientImagePath.isEmpty())
        this->parts.clientImagePath = pipeClientImagePath();

    QPointer<LocalServer> self(this);
    this->parts.ikeConnections->setStateObserver([self](platform::IkeConnectionId connection,
                                                        platform::IkeConnectionState state,
                                                        platform::IkeConnectionEnd end) {
        // From the connection's thread to this one; the application outlives
        // the server, whose end the pointer tells.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, connection, state = quint32(state), end = quint32(end)] {
                if (self)
                    self->deliverIkev2State(connection, state, end);
            },
            Qt::QueuedConnection);
    });

    listen();
    if (failure == StartFailure::NameHeldByLiveService) {
        // The machine's state belongs to the running instance: touch nothing,
        // and have nothing to undo at quit either.
        step = kDoneStep;
        shutdownDone = true;
        return;
    }
    if (failure == StartFailure::None) {
        connect(listener.get(), &QLocalServer::newConnection, this, &LocalServer::acceptConnection);
        // The daemon pipe serves no connection path: without it the rest of
        // the start still matters.
        if (!daemonServer.initialize(this->parts.clientImagePath, *this->parts.peerIdentity))
            class_loggers::wgDaemonServer.error() << "Failed to initialize the server";
    }

    NetworkControl *network = this->parts.network;
    OwnedDns::attachRunner(network);
    connect(network, &NetworkControl::networkChanged, &ipcServer, &IpcInterfaceSource::networkChanged);
    connect(network, &NetworkControl::wakeup, &ipcServer, &IpcInterfaceSource::wakeup);
    if (failure == StartFailure::None)
        network->startWatching();
    network->removeLeftoverRules();
    // Runs even without a channel, so a strict kill switch holds and the
    // clean-up at quit undoes whatever a previous run left.
    network->initKillSwitch();
    if (QCoreApplication *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (!tryShutdown())
                warnCleanupIncomplete();
        });
    }
}

LocalServer::~LocalServer()
{
    if (!tryShutdown())
        warnCleanupIncomplete();
    qDebug() << "Local server stopped";
    // Connections, with their fronts, go before the dispatcher they forward to.
    connections.clear();
    OwnedDns::attachRunner(nullptr);
}

QString LocalServer::shutdownStepText(quint32 number, const QList<quint32> &abandoned)
{
    if (number <= kLastStep)
        return QStringLiteral("Stopping: ") + shutdownActivity(number);
    if (abandoned.isEmpty())
        return QStringLiteral("Stopping: done");
    QStringList undone;
    for (const quint32 step : abandoned)
        undone << shutdownActivity(step);
    return QStringLiteral("Stopping: done, gave up ") + undone.join(QStringLiteral(", "));
}

bool LocalServer::isListening() const
{
    return listener && listener->isListening();
}

QList<quint32> LocalServer::clientUserIds() const
{
    QList<quint32> users;
    for (const std::unique_ptr<ClientConnection> &connection : connections)
        users.append(connection->userId());
    return users;
}

// The folders of the sockets given by absolute path are the service's own:
// made by it or checked, before anything listens there.
bool LocalServer::prepareFolders()
{
    QStringList folders;
    for (const QString &path : { parts.pipeName, parts.daemonPipe }) {
        if (QDir::isAbsolutePath(path) && !folders.contains(QFileInfo(path).absolutePath()))
            folders << QFileInfo(path).absolutePath();
    }
    for (const QString &folder : folders) {
        if (const platform::Status prepared = RuntimeFolder::prepare(folder); !prepared) {
            failure = StartFailure::CannotListen;
            errorText = QStringLiteral("the run-time folder %1: %2")
                                .arg(folder, QString::fromStdString(prepared.failure().text()));
            qCritical().noquote() << QStringLiteral("Unable to start the server: %1.").arg(errorText);
            return false;
        }
    }
    // What another user put at a socket's place is removed unasked: only a
    // socket of the service's own user may be a running service's.
    for (const QString &path : { parts.pipeName, parts.daemonPipe }) {
        if (!QDir::isAbsolutePath(path))
            continue;
        if (const platform::Status cleared = RuntimeFolder::clearForeignEntry(path); !cleared)
            qWarning().noquote() << "Cannot remove what lies at" << path << QString::fromStdString(cleared.failure().text());
    }
    return true;
}

void LocalServer::listen()
{
    if (!prepareFolders())
        return;
    // A dead service leaves its socket file behind; removing it blindly
    // would let this instance take the name from a running one.
    QLocalSocket probe;
    probe.connectToServer(parts.pipeName);
    if (probe.waitForConnected(parts.liveServiceProbeMs)) {
        probe.abort();
        failure = StartFailure::NameHeldByLiveService;
        errorText = QStringLiteral("%1 is served by a running service").arg(parts.pipeName);
        qDebug().noquote() << QStringLiteral("Unable to start the server: %1.").arg(errorText);
        return;
    }
    QLocalServer::removeServer(parts.pipeName);

    listener = std::make_shared<QLocalServer>(this);
    listener->setSocketOptions(QLocalServer::WorldAccessOption);
    if (!listener->listen(parts.pipeName)) {
        failure = StartFailure::CannotListen;
        errorText = listener->errorString();
        qDebug().noquote() << QStringLiteral("Unable to start the server: %1.").arg(errorText);
        return;
    }
    // Every byte a client sends carries its sender's credentials, from the first.
    if (!BoundedMessageDevice::passCredentials(listener->socketDescriptor())) {
        failure = StartFailure::CannotListen;
        errorText = QStringLiteral("SO_PASSCRED: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        listener->close();
    }
}

bool LocalServer::peerRunsServiceProgram(qintptr socketDescriptor) const
{
    const PeerIdentity &identity = *parts.peerIdentity;
    const std::optional<qint64> processId = identity.clientProcessId(socketDescriptor);
    if (!processId || *processId <= 0)
        return false;
    const std::optional<FileIdentity> peer = identity.processImageIdentity(*processId);
    const std::optional<FileIdentity> service =
            parts.serviceImagePath.isEmpty() ? identity.processImageIdentity(QCoreApplication::applicationPid())
                                             : identity.fileIdentity(parts.serviceImagePath);
    return peer && service && *peer == *service;
}

void LocalServer::acceptConnection()
{
    qDebug() << "LocalServer new connection";
    QLocalSocket *socket = listener->nextPendingConnection();
    if (!socket)
        return;
    const qintptr fd = socket->socketDescriptor();
    const std::optional<quint32> userId = parts.peerIdentity->clientUserId(fd);
    if (!verifyPipeClientBeforeGreeting(fd, parts.clientImagePath, *parts.peerIdentity) || !userId) {
        // The service's command line opens the socket to learn whether the
        // service runs: refused like any other peer, but no attack.
        if (peerRunsServiceProgram(fd))
            class_loggers::wgDaemonServer.debug() << "Closed a status check of the service's own program";
        else
            class_loggers::wgDaemonServer.error() << "Rejected unauthorized service client";
        socket->abort();
        socket->deleteLater();
        return;
    }
    const char *full = connectionsOf(*userId) >= parts.limits.mainConnectionsPerUser
            ? "Refusing a service client: its user holds as many connections as it may"
            : int(connections.size()) >= parts.limits.mainConnectionsInAll
            ? "Refusing a service client: the users hold as many connections as the service serves at once"
            : nullptr;
    if (full) {
        class_loggers::wgDaemonServer.warning() << full;
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Taken before the event loop turns again: the socket reads nothing of it.
    const int descriptor = BoundedMessageDevice::takeConnection(socket);
    if (descriptor < 0)
        return;
    auto connection = std::make_unique<ClientConnection>(
            descriptor, ClientConnection::Settings { *userId, ++connectionCounter, &ipcServer, parts.ikeConnections.get(),
                                                     parts.limits.maxMainMessageBytes, ipcServer.heldBytes() });
    // Queued: a connection does not go inside its own signal.
    ClientConnection *released = connection.get();
    connect(released, &ClientConnection::released, this, [this, released] { release(released); }, Qt::QueuedConnection);
    // A connection made while the service stops has nothing to wait for either.
    if (ipcServer.isShuttingDown())
        connection->interrupt();
    connections.push_back(std::move(connection));
}

void LocalServer::release(ClientConnection *connection)
{
    const auto found = std::find_if(connections.begin(), connections.end(),
                                    [connection](const auto &held) { return held.get() == connection; });
    if (found == connections.end())
        return;
    const quint32 userId = connection->userId();
    connections.erase(found);
    // Its tunnel's child ended with it, or ends now on its pipe's thread.
    ipcServer.takeBackWhatEndedTunnelsLeft();
    if (connectionsOf(userId) == 0)
        ipcServer.lastClientLeft(userId);
}

int LocalServer::connectionsOf(quint32 userId) const
{
    return int(std::count_if(connections.cbegin(), connections.cend(),
                             [userId](const auto &connection) { return connection->userId() == userId; }));
}

void LocalServer::deliverIkev2State(quint64 ikev2Connection, quint32 state, quint32 end)
{
    for (const std::unique_ptr<ClientConnection> &connection : connections)
        connection->deliverIkev2State(ikev2Connection, state, end);
}

bool LocalServer::runStep(quint32 number)
{
    switch (number) {
    case 1: return ipcServer.shutdownStopXray();
    case 2: return ipcServer.shutdownRestoreResolvers();
    case 3: return ipcServer.shutdownFlushDns();
    // The IKE daemon is a privileged child too: its connections and the
    // client's key are unloaded and it ends with the others.
    case kChildrenStep:
        if (!ipcServer.allPrivilegedProcessesStopped())
            return false;
        parts.ikeConnections->shutdown();
        return true;
    // Its user has ended; no client can give it back any more.
    case 5: return ipcServer.shutdownReleaseOwnedAdapter();
    case 6: return ipcServer.shutdownClearSavedRoutes();
    case 7: return daemon.deactivate(false);
    case 8: return ipcServer.shutdownStartRoutingIpv6();
    case 9: return ipcServer.shutdownDisableKillSwitch();
    default: return true;
    }
}

bool LocalServer::tryShutdown()
{
    return runShutdown(false);
}

bool LocalServer::giveUpStuckStep()
{
    return runShutdown(true);
}

void LocalServer::beginShutdown()
{
    if (step != 0)
        return;
    daemon.setShuttingDown(true);
    daemon.setPreTeardownCallback([this] { return ipcServer.shutdownFlushDns(); });
    ipcServer.beginShutdown([this] {
        if (childEventLoop)
            childEventLoop->quit();
        if (shutdownProgressCallback)
            shutdownProgressCallback();
    });
    // What a client waits for ends now; its connection still answers.
    for (const std::unique_ptr<ClientConnection> &connection : connections)
        connection->interrupt();
    parts.ikeConnections->beginShutdown();
    step = 1;
}

void LocalServer::runStepGivingUp(quint32 number)
{
    // Even a stop that gives up lets the children end as they would: ending,
    // OpenVPN takes its routes back.
    if (runStep(number) || (number == kChildrenStep && waitForChildren()))
        return;
    abandonStep(number);
}

bool LocalServer::waitForChildren()
{
    const QDeadlineTimer deadline(kChildrenEndMs);
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    childEventLoop = &loop;
    const auto forget = qScopeGuard([this] { childEventLoop = nullptr; });
    // Each child's end or failed try is an event that ends the wait.
    while (!deadline.hasExpired()) {
        bound.start(int(qMax<qint64>(0, deadline.remainingTime())));
        loop.exec();
        if (runStep(kChildrenStep))
            return true;
    }
    return false;
}

void LocalServer::abandonStep(quint32 number)
{
    abandoned.append(number);
    qWarning().noquote() << "The service's stop gave up" << shutdownActivity(number);
}

bool LocalServer::runShutdown(bool givingUp)
{
    if (shutdownDone)
        return true;
    if (shutdownBusy)
        return false;
    shutdownBusy = true;
    const auto leave = qScopeGuard([this] {
        shutdownBusy = false;
        if (!shutdownDone)
            observePendingDnsShutdown();
    });

    beginShutdown();
    observePendingDnsShutdown();
    if (givingUp && step <= kLastStep)
        abandonStep(step++);
    while (step <= kLastStep) {
        if (givingUp)
            runStepGivingUp(step);
        else if (!runStep(step))
            return false;
        ++step;
    }
    step = kDoneStep;
    shutdownDone = true;
    return true;
}

void LocalServer::observePendingDnsShutdown()
{
    if (dnsHookPending || !parts.network->ownedDnsCommandRunning())
        return;
    QPointer<LocalServer> self(this);
    dnsHookPending = OwnedDns::deferUntilOwnedDnsIdle(this, [self] {
        if (!self)
            return;
        self->dnsHookPending = false;
        if (self->shutdownProgressCallback)
            self->shutdownProgressCallback();
    });
}

} // namespace corvel
