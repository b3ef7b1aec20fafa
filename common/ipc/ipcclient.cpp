#include "common/ipc/ipcclient.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QHash>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QMutex>
#include <QRemoteObjectPendingCall>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>

#include <atomic>
#include <limits>

#include "common/ipc/boundedcallsocket.h"
#include "common/ipc/directcall.h"
#include "common/ipc/rep_ipc_interface_replica.h"
#include "common/ipc/servicepeercheck.h"
#include "platform/installation/installationlayout.h"
#include "platform/system/peeridentity.h"

namespace corvel {

namespace {

QThreadStorage<IpcClient *> clients;

std::atomic<int> g_serviceWaitMs = IpcClient::Waits().serviceMs;
std::atomic<int> g_createProcessWaitMs = IpcClient::Waits().createProcessMs;
std::atomic<int> g_processReplicaWaitMs = IpcClient::Waits().processReplicaMs;

constexpr int kConnectRetryMs = 20;
constexpr int kConnectWaitMs = 200;

QMutex g_refusalMutex;
QString g_lastRefusal;

// Logs a refusal once for as long as it stays the same.
void noteRefusal(const QString &path, const QString &reason)
{
    QMutexLocker lock(&g_refusalMutex);
    if (g_lastRefusal == reason)
        return;
    g_lastRefusal = reason;
    qCritical().noquote() << QStringLiteral("IpcClient: Refusing the program serving %1: it is not the KestrelYard service "
                                            "(%2); nothing is sent to it")
                                 .arg(path, reason);
}

void noteAccepted()
{
    QMutexLocker lock(&g_refusalMutex);
    g_lastRefusal.clear();
}

// The service speaks first, once its door has admitted this process: until
// its first bytes are here this side writes nothing, so that nothing of
// ours waits in the socket when the door looks (it refuses a client whose
// bytes came before its greeting). False when none came within the deadline
// or the service closed the socket.
bool awaitGreeting(QLocalSocket &socket, const QDeadlineTimer &deadline)
{
    return socket.bytesAvailable() > 0 || socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
}

// Lets the thread's events run for a moment (a stop may be queued for it).
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

QString IpcClient::servicePipeName()
{
    return InstallationLayout::serviceSocketPath();
}

QString IpcClient::serviceUrl()
{
    return QStringLiteral("local:") + servicePipeName();
}

QString IpcClient::processUrl(int processNumber)
{
    return QStringLiteral("local:") + InstallationLayout::processSocketPath(processNumber);
}

QString IpcClient::lastRefusal()
{
    QMutexLocker lock(&g_refusalMutex);
    return g_lastRefusal;
}

QString IpcClient::checkServiceNow(int waitMs)
{
    QLocalSocket socket;
    socket.connectToServer(servicePipeName());
    if (!socket.waitForConnected(waitMs))
        return QStringLiteral("nothing serves %1").arg(servicePipeName());
    const ServicePeerVerdict verdict =
        checkServicePeer(socket.socketDescriptor(), InstallationLayout::servicePath(), PeerIdentity::system());
    socket.abort();
    if (verdict.accepted) {
        noteAccepted();
        return {};
    }
    noteRefusal(servicePipeName(), verdict.reason);
    return verdict.reason;
}

BoundedCallSocket *IpcClient::openCheckedSocket(const QString &path, quint32 maxMessageBytes, QObject *parent,
                                                const QDeadlineTimer &deadline)
{
    for (;;) {
        auto *socket = new BoundedCallSocket(maxMessageBytes, parent);
        socket->connectToServer(path);
        if (socket->waitForConnected(int(qBound(qint64(1), deadline.remainingTime(), qint64(kConnectWaitMs))))) {
            const ServicePeerVerdict verdict =
                checkServicePeer(socket->socketDescriptor(), InstallationLayout::servicePath(), PeerIdentity::system());
            if (verdict.accepted) {
                noteAccepted();
                return socket;
            }
            noteRefusal(path, verdict.reason);
        }
        socket->abort();
        delete socket;
        if (deadline.hasExpired())
            return nullptr;
        pause(int(qBound(qint64(1), deadline.remainingTime(), qint64(kConnectRetryMs))));
    }
}

IpcClient::Waits IpcClient::waits()
{
    return { g_serviceWaitMs, g_createProcessWaitMs, g_processReplicaWaitMs };
}

void IpcClient::setWaits(const Waits &waits)
{
    g_serviceWaitMs = waits.serviceMs;
    g_createProcessWaitMs = waits.createProcessMs;
    g_processReplicaWaitMs = waits.processReplicaMs;
}

IpcClient *IpcClient::Instance()
{
    if (!clients.hasLocalData())
        clients.setLocalData(new IpcClient);
    return clients.localData();
}

IpcClient::IpcClient()
{
    makeNode();
    connectToService(QDeadlineTimer(0));
}

// The replica goes before the node it belongs to. The thread is ending: a
// node no one else holds goes now, not from an event loop that will not run.
IpcClient::~IpcClient()
{
    QPointer<QRemoteObjectNode> node = m_interface ? m_interface->node() : nullptr;
    m_ikev2.reset();
    m_interface.reset();
    if (node)
        QCoreApplication::sendPostedEvents(node, QEvent::DeferredDelete);
}

void IpcClient::makeNode()
{
    m_ikev2.reset();
    auto *node = new QRemoteObjectNode;
    IpcInterfaceReplica *replica = node->acquire<IpcInterfaceReplica>();
    // The node goes with the last handle on its replica: a caller may still
    // hold the replica of a node this client has replaced.
    m_interface.reset(replica, [node](IpcInterfaceReplica *replica) {
        delete replica;
        node->deleteLater();
    });
    m_nodeUsed = false;
}

bool IpcClient::connectToService(const QDeadlineTimer &deadline)
{
    if (!m_socket || m_socket->state() != QLocalSocket::ConnectedState) {
        // A node keeps what it learned over a lost socket: a new socket needs
        // a new node. A socket the node never had goes alone.
        if (m_nodeUsed)
            makeNode();
        else
            delete m_socket;
        QRemoteObjectNode *node = m_interface ? m_interface->node() : nullptr;
        if (!node)
            return false;
        m_socket = openCheckedSocket(servicePipeName(), kMaxMainMessageBytes, node, deadline);
        if (!m_socket)
            return false;
    }
    if (m_nodeUsed)
        return true;
    // Kept until the greeting comes: a later call waits on for it.
    if (!awaitGreeting(*m_socket, deadline))
        return false;
    m_nodeUsed = true;
    ++m_connectionsMade;
    m_interface->node()->addClientSideConnection(m_socket);
    return true;
}

quint64 IpcClient::connectionsMade()
{
    return Instance()->m_connectionsMade;
}

QSharedPointer<IpcIkev2InterfaceReplica> IpcClient::Ikev2Interface()
{
    const QDeadlineTimer deadline(waits().serviceMs);
    IpcClient *client = Instance();
    client->connectToService(deadline);
    QRemoteObjectNode *node = client->m_interface ? client->m_interface->node() : nullptr;
    if (!node)
        return {};
    if (!client->m_ikev2) {
        // Holding the main replica keeps the node alive as long as this one.
        client->m_ikev2.reset(node->acquire<IpcIkev2InterfaceReplica>(),
                              [keep = client->m_interface](IpcIkev2InterfaceReplica *replica) { delete replica; });
    }
    const QSharedPointer<IpcIkev2InterfaceReplica> replica = client->m_ikev2;
    if (!replica->waitForSource(int(qMax<qint64>(1, deadline.remainingTime()))) || !replica->isReplicaValid())
        return {};
    return replica;
}

QSharedPointer<IpcInterfaceReplica> IpcClient::Interface()
{
    const QDeadlineTimer deadline(waits().serviceMs);
    IpcClient *client = Instance();
    client->connectToService(deadline);
    const QSharedPointer<IpcInterfaceReplica> replica = client->ipcInterface();
    if (!replica) {
        qCritical() << "IpcClient::Interface(): Failed to acquire replica";
        return {};
    }
    if (!replica->waitForSource(int(qMax<qint64>(1, deadline.remainingTime())))) {
        qCritical() << "IpcClient::Interface(): Failed to initialize replica";
        return {};
    }
    if (!replica->isReplicaValid())
        qWarning() << "IpcClient::Interface(): Replica is invalid";
    return replica;
}

QSharedPointer<IpcInterfaceReplica> IpcClient::validInterface()
{
    const QDeadlineTimer deadline(waits().serviceMs);
    IpcClient *client = Instance();
    client->connectToService(deadline);
    const QSharedPointer<IpcInterfaceReplica> replica = client->ipcInterface();
    if (!replica || !replica->waitForSource(int(qMax<qint64>(1, deadline.remainingTime())))
        || !replica->isReplicaValid())
        return {};
    return replica;
}

void IpcClient::withInterface(const std::function<void(const QSharedPointer<IpcInterfaceReplica> &)> &function)
{
    const QSharedPointer<IpcInterfaceReplica> replica = validInterface();
    if (!replica) {
        qWarning() << "IpcClient::withInterface(): Service is not running";
        return;
    }
    function(replica);
}

namespace {

// The interface's name on the wire.
QString interfaceName()
{
    const QMetaObject &meta = IpcInterfaceReplica::staticMetaObject;
    return QString::fromLatin1(meta.classInfo(meta.indexOfClassInfo(QCLASSINFO_REMOTEOBJECT_TYPE)).value());
}

// A slot's number as the replica numbers its calls (among the slots the
// contract declares, in their order), for the slots that take nothing; -1
// for any other name.
int slotNumber(const char *slotName)
{
    static const QHash<QByteArray, int> numbers = [] {
        QHash<QByteArray, int> found;
        const QMetaObject &meta = IpcInterfaceReplica::staticMetaObject;
        int number = 0;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            if (method.methodType() != QMetaMethod::Slot)
                continue;
            if (method.parameterCount() == 0)
                found.insert(method.name(), number);
            ++number;
        }
        return found;
    }();
    return numbers.value(QByteArray::fromRawData(slotName, qsizetype(qstrlen(slotName))), -1);
}

} // namespace

bool IpcClient::ask(const char *slotName, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    const QSharedPointer<IpcInterfaceReplica> replica = validInterface();
    if (!replica) {
        qWarning() << "IpcClient::withInterface(): Service is not running";
        return false;
    }
    const int slot = slotNumber(slotName);
    if (slot < 0) {
        qCritical() << "IpcClient::ask(): the service has no slot" << slotName << "that takes nothing";
        return false;
    }
    IpcClient *client = Instance();
    BoundedCallSocket *socket = client->m_socket;
    if (!socket || !socket->isIdle()) {
        QRemoteObjectPendingReply<bool> reply;
        return QMetaObject::invokeMethod(replica.data(), slotName, Qt::DirectConnection,
                                         Q_RETURN_ARG(QRemoteObjectPendingReply<bool>, reply))
            && reply.waitForFinished(int(qMax<qint64>(1, deadline.remainingTime())))
            && reply.error() == QRemoteObjectPendingCall::NoError && reply.returnValue();
    }
    static const QString object = interfaceName();
    const qint32 serial = client->m_nextDirectSerial;
    client->m_nextDirectSerial = serial == std::numeric_limits<qint32>::max() ? kFirstDirectSerial : serial + 1;
    DirectCall::Answer answer;
    const auto takeAnswer = [&answer, serial](QByteArrayView body) {
        answer = DirectCall::readAnswer(body, object, serial);
        return answer.isTheAnswer;
    };
    const bool answered = socket->callDirectly(DirectCall::message(object, slot, serial), takeAnswer, deadline);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return answered && answer.value;
}

std::optional<int> IpcClient::processNumber(const QVariant &answer)
{
    if (answer.metaType() != QMetaType::fromType<int>() || answer.toInt() <= 0)
        return std::nullopt;
    return answer.toInt();
}

QSharedPointer<IpcProcessInterfaceReplica> IpcClient::CreatePrivilegedProcess()
{
    const QSharedPointer<IpcInterfaceReplica> service = validInterface();
    if (!service)
        return {};

    QRemoteObjectPendingReply<int> reply = service->createPrivilegedProcess();
    if (!reply.waitForFinished(waits().createProcessMs) || reply.error() != QRemoteObjectPendingCall::NoError) {
        qCritical() << "Failed to create privileged process";
        return {};
    }
    // Read untyped: an answer that is not an int must not pass as a number.
    const QRemoteObjectPendingCall &call = reply;
    const std::optional<int> number = processNumber(call.returnValue());
    if (!number) {
        qCritical() << "Failed to allocate privileged process";
        return {};
    }

    // The node serves this process alone and goes with its replica.
    const QDeadlineTimer deadline(waits().processReplicaMs);
    auto *node = new QRemoteObjectNode;
    BoundedCallSocket *socket =
            openCheckedSocket(InstallationLayout::processSocketPath(*number), kMaxProcessMessageBytes, node, deadline);
    if (socket && awaitGreeting(*socket, deadline))
        node->addClientSideConnection(socket);
    IpcProcessInterfaceReplica *replica = node->acquire<IpcProcessInterfaceReplica>();
    if (!replica) {
        qCritical() << "IpcClient::CreatePrivilegedProcess(): Failed to acquire replica";
        node->deleteLater();
        return {};
    }
    const QSharedPointer<IpcProcessInterfaceReplica> process(replica, [node](IpcProcessInterfaceReplica *replica) {
        delete replica;
        node->deleteLater();
    });
    if (!process->waitForSource(int(qMax<qint64>(1, deadline.remainingTime())))) {
        qCritical() << "IpcClient::CreatePrivilegedProcess(): Failed to initialize replica";
        return {};
    }
    if (!process->isReplicaValid()) {
        qCritical() << "IpcClient::CreatePrivilegedProcess(): Replica is invalid";
        return {};
    }
    return process;
}

} // namespace corvel
