/*
 * Carries the client's IKEv2 connect and disconnect calls to the service through a remote-object
 * replica and hands the service's state signals back to each connection's handler. replica()
 * fetches the interface on demand and subscribes to its signal once per fetched replica; connect()
 * files the handler under the id the service returned, and relay() looks it up there. Once
 * disconnect() has removed an id, its states go nowhere.
 */
#include "client/connection/ikev2/ipcikev2connections.h"

#include <QDebug>

#include "common/ipc/ipcclient.h"
#include "common/ipc/rep_ipc_interface_replica.h"

namespace corvel {

namespace {

// Gives nullopt on timeout, on a call error and on a value of another type. The base-class
// reference yields the raw QVariant; the typed returnValue() would turn a mismatched value into a
// default T.
template<typename T>
std::optional<T> answer(QRemoteObjectPendingReply<T> reply)
{
    if (!reply.waitForFinished(IpcIkev2Connections::kAnswerWaitMs) || reply.error() != QRemoteObjectPendingCall::NoError)
        return std::nullopt;
    const QRemoteObjectPendingCall &call = reply;
    const QVariant value = call.returnValue();
    if (value.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return value.value<T>();
}

} // namespace

IpcIkev2Connections::~IpcIkev2Connections()
{
    // A connection made through this object does not outlive it.
    const QList<quint64> open = m_open.keys();
    // Walks a copy of the keys, since disconnect() removes from m_open. Each call can wait the
    // full kAnswerWaitMs.
    for (const quint64 connection : open)
        disconnect(connection);
    QObject::disconnect(m_stateConnection);
}

QSharedPointer<IpcIkev2InterfaceReplica> IpcIkev2Connections::replica()
{
    if (m_replica && m_replica->isReplicaValid())
        return m_replica;
    QObject::disconnect(m_stateConnection);
    m_replica = IpcClient::Ikev2Interface();
    if (!m_replica) {
        qWarning() << "The service's IKEv2 interface is not available";
        return {};
    }
    m_stateConnection = QObject::connect(m_replica.data(), &IpcIkev2InterfaceReplica::ikev2StateChanged, m_replica.data(),
                                         [this](quint64 connection, quint32 state, quint32 end) {
                                             relay(connection, state, end);
                                         });
    return m_replica;
}

void IpcIkev2Connections::relay(quint64 connection, quint32 state, quint32 end) const
{
    using platform::IkeConnectionEnd;
    using platform::IkeConnectionState;
    // A copy, so the handler may call disconnect() and erase its own entry while it runs.
    const StateHandler handler = m_open.value(connection);
    // Numbers this client does not know are no state of its.
    if (!handler || state < quint32(IkeConnectionState::Connecting) || state > quint32(IkeConnectionState::Down)
        || end > quint32(IkeConnectionEnd::SessionLost))
        return;
    handler(connection, IkeConnectionState(state), IkeConnectionEnd(end));
}

quint64 IpcIkev2Connections::connect(const Ikev2ConnectionRequest &request, StateHandler onState)
{
    const auto service = replica();
    if (!service)
        return 0;
    const quint64 connection = answer(service->connectIkev2(request.server, request.certificate, request.password)).value_or(0);
    if (connection != 0)
        m_open.insert(connection, std::move(onState));
    return connection;
}

bool IpcIkev2Connections::disconnect(quint64 connection)
{
    // Removed before the request, so the handler hears nothing more even if the service is gone.
    m_open.remove(connection);
    const auto service = replica();
    if (!service)
        return false;
    return answer(service->disconnectIkev2(connection)).value_or(false);
}

} // namespace corvel
