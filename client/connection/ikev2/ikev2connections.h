#pragma once

#include <QtGlobal>

#include <functional>

#include "common/ikev2/ikev2connectionrequest.h"
#include "platform/strongswan/ikeconnection.h"

namespace corvel {

// The IKEv2 connections the client asks the service for: only the service
// may drive the IKE daemon.
class Ikev2Connections
{
public:
    // A connection's states; from any thread.
    using StateHandler = std::function<void(quint64 connection, platform::IkeConnectionState state,
                                            platform::IkeConnectionEnd end)>;

    virtual ~Ikev2Connections() = default;

    // The new connection's number, or 0 when the service refused it or did
    // not answer; its states go to the handler.
    virtual quint64 connect(const Ikev2ConnectionRequest &request, StateHandler onState) = 0;
    // False when the service did not end the connection.
    virtual bool disconnect(quint64 connection) = 0;
};

} // namespace corvel
