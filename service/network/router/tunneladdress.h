#pragma once

#include <QHostAddress>
#include <QString>

namespace corvel {

class RouteTable;

// Gives the tunnel interface its IPv4 address, waits until the system lets
// it be used, and routes whatever leaves from that address into the tunnel:
// a check bound to it proves the tunnel, whatever the main table says.
class TunnelAddress
{
public:
    static constexpr int kWaitMs = 10000;

    TunnelAddress(RouteTable &routes, int waitMs);

    // One unicast host address in dotted form, as the address prints itself.
    static bool isTunnelHostAddress(const QString &text);

    // address: "a.b.c.d", or with a "/n" suffix that is not used: the
    // address always gets prefix 32. Anything but a unicast host is refused.
    bool create(const QString &interfaceAlias, const QString &address);
    // Takes back the rule that sends the address's traffic into the tunnel.
    bool remove();
    // Takes back such a rule whoever set it: one that a run which died left.
    bool removeLeftovers();

private:
    bool usable(quint32 interfaceIndex, const QHostAddress &address) const;

    RouteTable &m_routes;
    int m_waitMs;
    bool m_sourceRouted = false;
};

} // namespace corvel
