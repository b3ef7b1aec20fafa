/*
 * Parses IP packets into a PacketView, and rewrites or builds IPv4 packets with matching
 * checksums. parsePacket checks the lengths against the buffer, so the functions that take a view
 * index the packet by its offsets without checking again; the view must therefore belong to
 * exactly those bytes. Numbers in the view are in host order, those in the buffer big-endian.
 * rewriteIpv4 changes the buffer but not the view, so a packet must be parsed again before a
 * second rewrite.
 */
#include "tools/tun2socks/ippacket.h"

#include <cstring>

namespace corvel::tun {

namespace {

constexpr std::size_t kIpv4MinHeader = 20;
constexpr std::size_t kIpv6Header = 40;
constexpr std::size_t kTcpMinHeader = 20;
constexpr std::size_t kUdpHeader = 8;
constexpr std::size_t kMaxPacket = 65535;
// Extension headers a packet may chain before its transport; more is not a
// packet anyone needs carried.
constexpr int kMaxIpv6ExtensionHeaders = 8;

std::uint16_t read16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::uint32_t read32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void write16(std::uint8_t *p, std::uint16_t value)
{
    p[0] = static_cast<std::uint8_t>(value >> 8);
    p[1] = static_cast<std::uint8_t>(value);
}

void write32(std::uint8_t *p, std::uint32_t value)
{
    write16(p, static_cast<std::uint16_t>(value >> 16));
    write16(p + 2, static_cast<std::uint16_t>(value));
}

// Reads the TCP or UDP header at view.transportOffset; false when it is cut.
bool readTransport(const std::uint8_t *data, PacketView &view)
{
    // Cannot wrap below zero: both parsers make sure that the transport offset lies within the
    // packet's size.
    const std::size_t available = view.size - view.transportOffset;
    const std::uint8_t *header = data + view.transportOffset;
    if (view.protocol == kProtocolTcp) {
        if (available < kTcpMinHeader)
            return false;
        // The upper four bits count 32-bit words: 0x50 gives 5 * 4 = 20 bytes, the smallest header
        // allowed. Options make it longer, so the payload offset has to come from this value.
        const std::size_t headerSize = std::size_t(header[12] >> 4) * 4;
        if (headerSize < kTcpMinHeader || headerSize > available)
            return false;
        view.tcpFlags = header[13];
        view.tcpSequence = read32(header + 4);
        view.payloadOffset = view.transportOffset + headerSize;
    } else if (view.protocol == kProtocolUdp) {
        if (available < kUdpHeader)
            return false;
        const std::size_t length = read16(header + 4);
        // The UDP length rules over trailing bytes, never the other way.
        if (length < kUdpHeader || length > available)
            return false;
        // Padding after the datagram leaves the view: with 50 bytes, a header at offset 20 and a
        // UDP length of 20, the size becomes 40 and the payload 12 bytes.
        view.size = view.transportOffset + length;
        view.payloadOffset = view.transportOffset + kUdpHeader;
    } else {
        // Another protocol still makes a valid view, but hasPorts stays false, and callers go by
        // that before they use the ports.
        view.payloadOffset = view.transportOffset;
        return true;
    }
    view.sourcePort = read16(header);
    view.destinationPort = read16(header + 2);
    view.hasPorts = true;
    return true;
}

std::optional<PacketView> parseIpv4(const std::uint8_t *data, std::size_t size)
{
    if (size < kIpv4MinHeader)
        return std::nullopt;
    const std::size_t headerSize = std::size_t(data[0] & 0x0f) * 4;
    const std::size_t total = read16(data + 2);
    // Bytes after the total length are accepted and ignored. A total shorter than the header is
    // refused, since it would put the transport offset past the end of the packet.
    if (headerSize < kIpv4MinHeader || total < headerSize || total > size)
        return std::nullopt;
    PacketView view;
    view.ipVersion = 4;
    view.protocol = data[9];
    view.size = total;
    view.transportOffset = headerSize;
    view.payloadOffset = headerSize;
    view.source = read32(data + 12);
    view.destination = read32(data + 16);
    const std::uint16_t fragmentField = read16(data + 6);
    // The first piece has the more-fragments bit (0x2000) with offset zero, the last one an offset
    // without the bit, so both have to be tested. The don't-fragment bit (0x4000) does not count.
    // Later pieces start in the middle of the data, so no transport header is read for a fragment.
    view.fragment = (fragmentField & 0x2000) != 0 || (fragmentField & 0x1fff) != 0;
    if (!view.fragment && !readTransport(data, view))
        return std::nullopt;
    return view;
}

std::optional<PacketView> parseIpv6(const std::uint8_t *data, std::size_t size)
{
    if (size < kIpv6Header)
        return std::nullopt;
    // The IPv6 length field leaves out the fixed header, so those 40 bytes are added.
    const std::size_t total = kIpv6Header + read16(data + 4);
    if (total > size)
        return std::nullopt;
    PacketView view;
    view.ipVersion = 6;
    view.size = total;
    std::uint8_t next = data[6];
    std::size_t offset = kIpv6Header;
    // Walks the chain of headers until one is not an extension. offset never passes total, so
    // total - offset cannot wrap, and a ninth extension header ends the walk with a refusal.
    for (int seen = 0;; ++seen) {
        if (next == 0 || next == 43 || next == 60) {
            // Hop-by-hop, routing and destination options: a length in
            // 8-byte units after the first eight.
            if (seen == kMaxIpv6ExtensionHeaders || total - offset < 8)
                return std::nullopt;
            const std::size_t length = (std::size_t(data[offset + 1]) + 1) * 8;
            if (length > total - offset)
                return std::nullopt;
            next = data[offset];
            offset += length;
            continue;
        }
        // The fragment header is always eight bytes and ends the walk, because what follows it in
        // a later piece is data rather than another header.
        if (next == 44) {
            if (total - offset < 8)
                return std::nullopt;
            view.fragment = true;
            next = data[offset];
            offset += 8;
        }
        break;
    }
    view.protocol = next;
    view.transportOffset = offset;
    view.payloadOffset = offset;
    if (!view.fragment && !readTransport(data, view))
        return std::nullopt;
    return view;
}

// Replaces a 16-bit word inside a checksummed region: the checksum follows.
void adjust(std::uint8_t *checksum, std::uint16_t before, std::uint16_t after)
{
    // Takes the old word out of the inverted sum and puts the new one in. With checksum 0x1234 and
    // a word going from 0x0050 to 0x1f90: 0xedcb + 0xffaf + 0x1f90 = 0x20d0a, folded 0x0d0c,
    // inverted 0xf2f3. The casts drop the high bits that ~ sets after promotion to int.
    std::uint32_t sum = static_cast<std::uint16_t>(~read16(checksum));
    sum += static_cast<std::uint16_t>(~before);
    sum += after;
    write16(checksum, static_cast<std::uint16_t>(~foldChecksum(sum)));
}

void adjust32(std::uint8_t *checksum, std::uint32_t before, std::uint32_t after)
{
    // The checksum works on 16-bit words, so an address is replaced as its two halves.
    adjust(checksum, static_cast<std::uint16_t>(before >> 16), static_cast<std::uint16_t>(after >> 16));
    adjust(checksum, static_cast<std::uint16_t>(before), static_cast<std::uint16_t>(after));
}

std::uint32_t pseudoHeaderSum(std::uint32_t source, std::uint32_t destination, std::uint8_t protocol,
                              std::size_t length)
{
    // Left unfolded, as six small terms cannot overflow 32 bits. The callers pass it as the
    // starting sum for the transport header and payload.
    return (source >> 16) + (source & 0xffff) + (destination >> 16) + (destination & 0xffff) + protocol
        + static_cast<std::uint32_t>(length);
}

void writeIpv4Header(std::uint8_t *out, std::size_t total, std::uint16_t identification, std::uint8_t protocol,
                     std::uint32_t source, std::uint32_t destination)
{
    // Version 4 and a header of five 32-bit words, which is the 20 bytes written here.
    out[0] = 0x45;
    out[1] = 0;
    write16(out + 2, static_cast<std::uint16_t>(total));
    write16(out + 4, identification);
    write16(out + 6, 0x4000); // don't fragment: it never leaves this machine
    out[8] = 64;
    out[9] = protocol;
    // The checksum field is part of the region it covers, so it must be zero while the sum is
    // taken; out may still hold older bytes.
    write16(out + 10, 0);
    write32(out + 12, source);
    write32(out + 16, destination);
    write16(out + 10, static_cast<std::uint16_t>(~foldChecksum(onesComplementSum(out, kIpv4MinHeader))));
}

} // namespace

std::optional<PacketView> parsePacket(const std::uint8_t *data, std::size_t size)
{
    if (data == nullptr || size == 0 || size > kMaxPacket)
        return std::nullopt;
    switch (data[0] >> 4) {
    case 4:
        return parseIpv4(data, size);
    case 6:
        return parseIpv6(data, size);
    default:
        return std::nullopt;
    }
}

std::uint32_t onesComplementSum(const std::uint8_t *data, std::size_t size, std::uint32_t sum)
{
    std::uint64_t wide = sum;
    std::size_t i = 0;
    for (; i + 1 < size; i += 2)
        wide += read16(data + i);
    // An odd last byte counts as the high half of a word padded with zero: 0xab adds 0xab00. A
    // region of odd size can therefore only be the last one of a sum carried on through the sum
    // argument.
    if (i < size)
        wide += std::uint32_t(data[i]) << 8;
    // Brings the 64-bit total back to 32 bits by adding the carries in again, so none is lost in
    // the cast below.
    while (wide >> 32)
        wide = (wide & 0xffffffff) + (wide >> 32);
    return foldChecksum(static_cast<std::uint32_t>(wide));
}

std::uint16_t foldChecksum(std::uint32_t sum)
{
    // Adding the carry can produce another one, hence the loop: 0x2fffe becomes 0x10000 and then
    // 1.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(sum);
}

void rewriteIpv4(std::uint8_t *data, const PacketView &view, Endpoint source, Endpoint destination)
{
    // The view must be of an IPv4 packet with ports. The IP checksum covers the addresses but not
    // the ports, so only the addresses are adjusted in it.
    std::uint8_t *ipChecksum = data + 10;
    adjust32(ipChecksum, view.source, source.address);
    adjust32(ipChecksum, view.destination, destination.address);
    write32(data + 12, source.address);
    write32(data + 16, destination.address);

    std::uint8_t *transport = data + view.transportOffset;
    std::uint8_t *checksum = transport + (view.protocol == kProtocolTcp ? 16 : 6);
    // An IPv4 UDP checksum of zero means none was sent; it stays none.
    const bool hasChecksum = view.protocol == kProtocolTcp || read16(checksum) != 0;
    if (hasChecksum) {
        // The transport checksum also covers the addresses, through the pseudo-header, so they are
        // adjusted here a second time.
        adjust32(checksum, view.source, source.address);
        adjust32(checksum, view.destination, destination.address);
        adjust(checksum, view.sourcePort, source.port);
        adjust(checksum, view.destinationPort, destination.port);
        // A result of zero would read as no checksum sent. 0xffff stands for the same value in
        // ones' complement.
        if (view.protocol == kProtocolUdp && read16(checksum) == 0)
            write16(checksum, 0xffff);
    }
    write16(transport, source.port);
    write16(transport + 2, destination.port);
}

std::size_t buildIpv4Udp(std::uint8_t *out, std::size_t capacity, Endpoint source, Endpoint destination,
                         const std::uint8_t *payload, std::size_t payloadSize, std::uint16_t identification)
{
    const std::size_t total = kIpv4MinHeader + kUdpHeader + payloadSize;
    // The 28 bytes of headers leave room for at most 65507 bytes of payload. Nothing has been
    // written to out when this answers 0.
    if (total > kMaxPacket || total > capacity)
        return 0;
    writeIpv4Header(out, total, identification, kProtocolUdp, source.address, destination.address);
    std::uint8_t *udp = out + kIpv4MinHeader;
    write16(udp, source.port);
    write16(udp + 2, destination.port);
    write16(udp + 4, static_cast<std::uint16_t>(kUdpHeader + payloadSize));
    write16(udp + 6, 0);
    // The payload may already lie in out, but not within the first 28 bytes, which the headers
    // have overwritten by now. With size zero the pointer is not used and may be null.
    if (payloadSize != 0)
        std::memmove(udp + kUdpHeader, payload, payloadSize);
    const std::uint32_t sum = onesComplementSum(
        udp, kUdpHeader + payloadSize,
        pseudoHeaderSum(source.address, destination.address, kProtocolUdp, kUdpHeader + payloadSize));
    std::uint16_t checksum = static_cast<std::uint16_t>(~foldChecksum(sum));
    write16(udp + 6, checksum == 0 ? 0xffff : checksum);
    return total;
}

std::size_t buildIpv4TcpReset(std::uint8_t *out, std::size_t capacity, const std::uint8_t *segment,
                              const PacketView &view)
{
    constexpr std::size_t total = kIpv4MinHeader + kTcpMinHeader;
    // A reset is never answered with a reset, or two ends could go on refusing each other.
    if (capacity < total || view.ipVersion != 4 || view.protocol != kProtocolTcp || !view.hasPorts
        || (view.tcpFlags & kTcpRst) != 0)
        return 0;
    const std::uint8_t *header = segment + view.transportOffset;
    writeIpv4Header(out, total, 0, kProtocolTcp, view.destination, view.source);
    std::uint8_t *tcp = out + kIpv4MinHeader;
    std::memset(tcp, 0, kTcpMinHeader);
    write16(tcp, view.destinationPort);
    write16(tcp + 2, view.sourcePort);
    if ((view.tcpFlags & kTcpAck) != 0) {
        // The answer to a segment that acknowledges: the reset takes its
        // sequence number from that acknowledgement.
        std::memcpy(tcp + 4, header + 8, 4);
        tcp[13] = kTcpRst;
    } else {
        // SYN and FIN take up one sequence number each: a bare SYN with sequence 1000 is
        // acknowledged with 1001. The addition wraps at 32 bits as TCP sequence numbers do, and
        // the reset's own sequence stays zero from the memset.
        std::uint32_t length = static_cast<std::uint32_t>(view.payloadSize());
        if ((view.tcpFlags & kTcpSyn) != 0)
            ++length;
        if ((view.tcpFlags & kTcpFin) != 0)
            ++length;
        write32(tcp + 8, view.tcpSequence + length);
        tcp[13] = kTcpRst | kTcpAck;
    }
    tcp[12] = 5 << 4;
    const std::uint32_t sum = onesComplementSum(
        tcp, kTcpMinHeader, pseudoHeaderSum(view.destination, view.source, kProtocolTcp, kTcpMinHeader));
    write16(tcp + 16, static_cast<std::uint16_t>(~foldChecksum(sum)));
    return total;
}

bool checksumsHold(const std::uint8_t *data, const PacketView &view)
{
    if (view.ipVersion != 4 || !view.hasPorts)
        return false;
    // Summed together with its stored checksum, an intact region gives 0xffff. The range runs up
    // to the transport header, so IP options are included.
    if (foldChecksum(onesComplementSum(data, view.transportOffset)) != 0xffff)
        return false;
    const std::size_t length = view.size - view.transportOffset;
    if (view.protocol == kProtocolUdp && read16(data + view.transportOffset + 6) == 0)
        return true;
    const std::uint32_t sum = onesComplementSum(data + view.transportOffset, length,
                                                pseudoHeaderSum(view.source, view.destination, view.protocol, length));
    return foldChecksum(sum) == 0xffff;
}

} // namespace corvel::tun
