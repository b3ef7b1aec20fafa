#include "common/ipc/ipcclient.h"

#include <QThreadStorage>

#include "common/ipc/rep_ipc_interface_replica.h"

namespace corvel {

namespace {
QThreadStorage<IpcClient *> clients;
} // namespace

QString IpcClient::servicePipeName()
{
    return QStringLiteral("local:KestrelYardIpcInterface");
}

QString IpcClient::serviceUrl()
{
    return QStringLiteral("local:") + servicePipeName();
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
    m_interface.reset();
}

} // namespace corvel
