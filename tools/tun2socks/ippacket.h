#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Reading and rewriting the IP packets of a TUN link: what the translation
// needs of IPv4 and IPv6 with TCP or UDP, and nothing more.
namespace corvel::tun {

inline constexpr std::uint8_t kProtocolTcp = 6;
inline constexpr std::uint8_t kProtocolUdp = 17;

inline constexpr std::uint8_t kTcpFin = 0x01;
inline constexpr std::uint8_t kTcpSyn = 0x02;
inline constexpr std::uint8_t kTcpRst = 0x04;
inline constexpr std::uint8_t kTcpAck = 0x10;

// An IPv4 address and port, both in host order.
struct Endpoint
{
    std::uint32_t address = 0;
    std::uint16_t port = 0;

    friend bool operator==(const Endpoint &, const Endpoint &) = default;
};

// One number for an endpoint, for a map keyed by it.
inline std::uint64_t endpointKey(Endpoint endpoint)
{
    return (std::uint64_t(endpoint.address) << 16) | endpoint.port;
}

// Where the parts of one packet lie. Offsets count from the first byte of
// the IP header; `size` is the IP total length (any bytes after it are not
// part of the packet).
struct PacketView
{
    int ipVersion = 0;
    std::uint8_t protocol = 0;
    std::size_t size = 0;
    std::size_t transportOffset = 0;
    std::size_t payloadOffset = 0;
    // A piece of a fragmented datagram: its ports cannot be read or kept.
    bool fragment = false;
    // IPv4 only; host order.
    std::uint32_t source = 0;
    std::uint32_t destination = 0;
    // TCP or UDP, not a fragment.
    bool hasPorts = false;
    std::uint16_t sourcePort = 0;
    std::uint16_t destinationPort = 0;
    std::uint8_t tcpFlags = 0;
    std::uint32_t tcpSequence = 0;

    Endpoint sourceEndpoint() const { return { source, sourcePort }; }
    Endpoint destinationEndpoint() const { return { destination, destinationPort }; }
    std::size_t payloadSize() const { return size - payloadOffset; }
};

// Nothing unless the bytes are one whole, well-formed IPv4 or IPv6 packet;
// the transport header is read only for TCP and UDP.
std::optional<PacketView> parsePacket(const std::uint8_t *data, std::size_t size);

// The ones' complement sum of the bytes, folded, not inverted.
std::uint32_t onesComplementSum(const std::uint8_t *data, std::size_t size, std::uint32_t sum = 0);
std::uint16_t foldChecksum(std::uint32_t sum);

// Moves an IPv4 TCP or UDP packet to new addresses and ports and mends the
// IP and transport checksums for the change alone, so a packet that came
// with correct checksums leaves with correct ones.
void rewriteIpv4(std::uint8_t *data, const PacketView &view, Endpoint source, Endpoint destination);

// Writes a whole IPv4 UDP packet into `out` (at least 28 + payload bytes);
// answers its size, or 0 when it would not fit a packet.
std::size_t buildIpv4Udp(std::uint8_t *out, std::size_t capacity, Endpoint source, Endpoint destination,
                         const std::uint8_t *payload, std::size_t payloadSize, std::uint16_t identification);

// The reset that refuses `segment` (an IPv4 TCP packet that is not itself a
// reset), from its destination back to its source; answers its size (40),
// or 0 when none is due.
std::size_t buildIpv4TcpReset(std::uint8_t *out, std::size_t capacity, const std::uint8_t *segment,
                              const PacketView &view);

// True when every checksum of an IPv4 TCP or UDP packet holds.
bool checksumsHold(const std::uint8_t *data, const PacketView &view);

} // namespace corvel::tun
