#pragma once

#include <QMap>
#include <QObject>
#include <QSharedPointer>

#include "client/connection/ikev2/ikev2connections.h"

class IpcIkev2InterfaceReplica;

namespace corvel {

// The service's IKEv2 connections over the main pipe. Calls run on the
// calling thread and wait for the service's answer at most kAnswerWaitMs; a
// connection's states arrive on that thread.
class IpcIkev2Connections : public Ikev2Connections
{
public:
    static constexpr int kAnswerWaitMs = 5000;

    IpcIkev2Connections() = default;
    // Ends every connection made through it.
    ~IpcIkev2Connections() override;

    quint64 connect(const Ikev2ConnectionRequest &request, StateHandler onState) override;
    bool disconnect(quint64 connection) override;

private:
    QSharedPointer<IpcIkev2InterfaceReplica> replica();
    void relay(quint64 connection, quint32 state, quint32 end) const;

    QSharedPointer<IpcIkev2InterfaceReplica> m_replica;
    // The replica is this thread's and outlives this object: the connection does not.
    QMetaObject::Connection m_stateConnection;
    QMap<quint64, StateHandler> m_open;
};

} // namespace corvel
