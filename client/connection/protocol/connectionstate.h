#pragma once

#include <QMetaType>
#include <QObject>

namespace Vpn {
Q_NAMESPACE

// What the window shows of the tunnel; the values travel in queued signals
// and QML compares against them.
enum ConnectionState {
    Unknown = 0,
    Disconnected = 1,
    Preparing = 2,
    Connecting = 3,
    Connected = 4,
    Disconnecting = 5,
    Reconnecting = 6,
    Error = 7
};
Q_ENUM_NS(ConnectionState)

} // namespace Vpn

Q_DECLARE_METATYPE(Vpn::ConnectionState)

namespace corvel {

// Registers the state for queued signals and for QML as the uncreatable
// "ConnectionState" of the module "ConnectionState" 1.0.
void registerConnectionStateTypes();

} // namespace corvel
