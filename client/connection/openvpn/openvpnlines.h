#pragma once

#include <QString>

#include <optional>

namespace corvel {

// What the server pushed about the tunnel, as OpenVPN logs its PUSH_REPLY.
struct PushedTunnelSettings
{
    QString localAddress;
    // "route-gateway" when pushed; else, for net30 and p2p, the peer address.
    QString gateway;
    bool subnetTopology = false;

    bool operator==(const PushedTunnelSettings &) const = default;
};

// Traffic totals of a ">BYTECOUNT:" line.
struct ByteCount
{
    quint64 received = 0;
    quint64 sent = 0;

    bool operator==(const ByteCount &) const = default;
};

// A dotted IPv4 address in its canonical form that a tunnel can use: the one
// rule of usable addresses (isUsableIpv4Literal).
bool isUsableIpv4Address(const QString &text);

// A canonical IPv4 text whose bits are ones followed only by zeros, not 0.0.0.0.
bool isContiguousNetmask(const QString &text);

// The tunnel address of a ">STATE:<time>,CONNECTED,SUCCESS,<address>,..."
// line; empty for any other line or an address a tunnel cannot have.
QString stateConnectedLocalAddress(const QString &line);

// The server's address of such a line, once its tunnel address is usable;
// empty when the line names none a tunnel can have been made to.
QString stateConnectedServerAddress(const QString &line);

// The tunnel settings of a line holding "PUSH_REPLY,"; nothing when the
// options contradict each other, repeat, or name an unusable address.
std::optional<PushedTunnelSettings> parsePushReply(const QString &line);

// The seconds of the "ping" option of a line holding "PUSH_REPLY," (1 to
// 3600); nothing when the server pushed none, or more than one.
std::optional<int> pushedPingSeconds(const QString &line);

// A ">STATE:" line in the console's words: "OpenVPN state <state>", with
// "after <reason>" when OpenVPN gives one. Only words of OpenVPN's own
// lists pass, so a value of the line never does; empty for any other line.
QString stateLineEvent(const QString &line);

// The physical gateway OpenVPN found, from its "net_route_v4_best_gw result:
// via X dev Y" (Linux) or "ROUTE_GATEWAY X/MASK ..." log line; nothing when the
// line does not have that shape.
std::optional<QString> routeGatewayFromLogLine(const QString &line);

// The totals of ">BYTECOUNT:<received>,<sent>"; nothing unless both are
// unsigned decimal numbers.
std::optional<ByteCount> parseByteCountLine(const QString &line);

} // namespace corvel
