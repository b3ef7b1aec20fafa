// A packet read from the TUN link, and a datagram from the SOCKS5 relay, as
// tun2socks reads them. A packet that parses keeps its parts inside itself,
// and rewriting one with correct checksums leaves them correct.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/tun2socks/ippacket.h"
#include "tools/tun2socks/socks5client.h"

using namespace corvel::tun;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    readRelayedDatagram(data, size);
    std::vector<std::uint8_t> packet(data, data + size);
    const std::optional<PacketView> view = parsePacket(packet.data(), packet.size());
    if (!view)
        return 0;
    if (view->size > size || view->transportOffset > view->size || view->payloadOffset > view->size
        || view->payloadOffset < view->transportOffset)
        std::abort();
    if (view->ipVersion != 4 || !view->hasPorts)
        return 0;
    std::uint8_t reset[40];
    buildIpv4TcpReset(reset, sizeof reset, packet.data(), *view);
    std::vector<std::uint8_t> answer(view->payloadSize() + 28);
    buildIpv4Udp(answer.data(), answer.size(), view->destinationEndpoint(), view->sourceEndpoint(),
                 packet.data() + view->payloadOffset, view->payloadSize(), 1);
    if (!view->fragment && (view->protocol == kProtocolTcp || view->protocol == kProtocolUdp)) {
        const bool held = checksumsHold(packet.data(), *view);
        rewriteIpv4(packet.data(), *view, { 0x0a21fff1, 4242 }, { 0x0a210002, 1080 });
        const std::optional<PacketView> moved = parsePacket(packet.data(), packet.size());
        if (!moved || (held && !checksumsHold(packet.data(), *moved)))
            std::abort();
    }
    return 0;
}
