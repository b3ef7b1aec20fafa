#pragma once

#include <QtGlobal>

#include "platform/faults/result.h"

namespace corvel {

// Routing tables of the service's own, each chosen by one rule in front of
// the main table: one for the tunnel's own address (whatever leaves from it
// goes into the tunnel, whether the main table routes anything there), and
// one per routing mark (whatever carries that own-socket mark leaves through
// that interface, whether the main table routes the destination into a
// tunnel). Table numbers and rule priorities share one private range.
namespace policy_routes {

inline constexpr quint32 kTunnelSourceTable = 19280;
inline constexpr quint32 kMarkTableBase = 19290;
// Routing marks 1..kMaxRoutingMarks; 0 is the main table.
inline constexpr quint16 kMaxRoutingMarks = 8;

platform::Status addTunnelSource(quint32 sourceAddress, quint32 interfaceIndex); // address in network byte order
platform::Status removeTunnelSource();

// Sockets with ownSocketMark(routingMark) leave through the interface, by
// the gateway when it is not 0 (network byte order).
platform::Status addMarkRoute(quint16 routingMark, quint32 interfaceIndex, quint32 gateway);
// Removes the rule and the table's route of that mark; done also when there
// was nothing to remove.
platform::Status removeMarkRoute(quint16 routingMark);

} // namespace policy_routes

} // namespace corvel
