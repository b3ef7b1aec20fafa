#pragma once

#include "platform/network/routetable.h"

namespace corvel {

// The kernel's main IPv4 table (/proc/net/route) and interfaces (/sys/class/net)
// of the network namespace the calling thread is in.
class LinuxRouteTable : public RouteTable
{
public:
    std::optional<QList<Ipv4Route>> ipv4Routes() const override;
    std::optional<NetworkInterfaceRow> interfaceRow(quint32 index) const override;
    std::optional<Ipv4InterfaceRow> ipv4InterfaceRow(quint32 index) const override;
    std::optional<quint32> bestInterfaceFor(const QHostAddress &destination) const override;
};

} // namespace corvel
