#pragma once

#include <QJsonObject>
#include <QList>

#include <optional>

#include "service/xray/interfaceinventory.h"

namespace corvel {

class OwnedTapAdapterControl;

// True for the freedom outbound tagged "ky-proxy": the core's sockets are to
// leave through the VPN adapter it names.
bool isProxyAdapterOutbound(const QJsonObject &outbound);

// Proves that the outbound's interface is the owned adapter, ready, up and
// running and carrying its "sendThrough" address, and that exactly one
// interface of that name has the address; that interface's index, or
// nothing when any of it fails.
std::optional<qint32> checkProxyAdapter(const QJsonObject &outbound, OwnedTapAdapterControl *ownedTap,
                                        const QList<InterfaceInventoryEntry> &inventory);

} // namespace corvel
