#include "common/ipc/ipcclient.h"

#include <QDebug>
#include <QThreadStorage>

#include <atomic>

#include "common/ipc/rep_ipc_interface_replica.h"

namespace corvel {

namespace {

QThreadStorage<IpcClient *> clients;

std::atomic<int> g_serviceWaitMs = IpcClient::Waits().serviceMs;
std::atomic<int> g_createProcessWaitMs = IpcClient::Waits().createProcessMs;
std::atomic<int> g_processReplicaWaitMs = IpcClient::Waits().processReplicaMs;

} // namespace

QString IpcClient::servicePipeName()
{
    return QStringLiteral("local:KestrelYardIpcInterface");
}

QString IpcClient::serviceUrl()
{
    return QStringLiteral("local:") + servicePipeName();
}

QString IpcClient::processUrl(int processNumber)
{
    return QStringLiteral("local:%1").arg(QStringLiteral("%1_%2").arg(servicePipeName()).arg(processNumber));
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
    if (m_node.connectToNode(QUrl(serviceUrl())))
        m_interface.reset(m_node.acquire<IpcInterfaceReplica>());
}

// The replica goes before the node it belongs to.
IpcClient::~IpcClient()
{
    m_remoteAccess.reset();
    m_interface.reset();
}

QSharedPointer<IpcRemoteAccessInterfaceReplica> IpcClient::RemoteAccessInterface()
{
    IpcClient *client = Instance();
    if (!client->m_interface)
        return {};
    if (!client->m_remoteAccess)
        client->m_remoteAccess.reset(client->m_node.acquire<IpcRemoteAccessInterfaceReplica>());
    const QSharedPointer<IpcRemoteAccessInterfaceReplica> replica = client->m_remoteAccess;
    if (!replica || !replica->waitForSource(waits().serviceMs) || !replica->isReplicaValid())
        return {};
    return replica;
}

QSharedPointer<IpcInterfaceReplica> IpcClient::Interface()
{
    const QSharedPointer<IpcInterfaceReplica> replica = Instance()->ipcInterface();
    if (!replica) {
        qCritical() << "IpcClient::Interface(): Failed to acquire replica";
        return {};
    }
    if (!replica->waitForSource(waits().serviceMs)) {
        qCritical() << "IpcClient::Interface(): Failed to initialize replica";
        return {};
    }
    if (!replica->isReplicaValid())
        qWarning() << "IpcClient::Interface(): Replica is invalid";
    return replica;
}

QSharedPointer<IpcInterfaceReplica> IpcClient::validInterface()
{
    const QSharedPointer<IpcInterfaceReplica> replica = Instance()->ipcInterface();
    if (!replica || !replica->waitForSource(waits().serviceMs) || !replica->isReplicaValid())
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
    auto *node = new QRemoteObjectNode;
    node->connectToNode(QUrl(processUrl(*number)));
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
    if (!process->waitForSource(waits().processReplicaMs)) {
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
