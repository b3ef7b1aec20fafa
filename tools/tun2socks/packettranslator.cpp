/*
 * Sorts the packets of the link by protocol and direction. UDP payloads go to the carrier, while
 * TCP packets are rewritten in place and written back, so that a listener on this side ends the
 * flow. The table decides the direction: a packet to a mapped address is the listener's answer and
 * returns to the client under the target's address, any other is sent to the listener from the
 * endpoint the table gave.
 */
#include "tools/tun2socks/packettranslator.h"

#include "tools/tun2socks/packetwriter.h"
#include "tools/tun2socks/tcptranslationtable.h"
#include "tools/tun2socks/udpcarrier.h"

namespace corvel::tun {

namespace {

bool isMulticastOrBroadcast(std::uint32_t address)
{
    // The top four bits 0xe mark multicast, as in 0xe0000001. A subnet's own broadcast address is
    // not recognised here.
    return (address >> 28) == 0xe || address == 0xffffffff;
}

} // namespace

PacketTranslator::PacketTranslator(TcpTranslationTable &table, UdpCarrier &udp, PacketWriter &writer,
                                   std::uint16_t listenerPort, std::function<std::int64_t()> clockMs)
    : m_table(table), m_udp(udp), m_writer(writer), m_listenerPort(listenerPort), m_clockMs(std::move(clockMs))
{
}

void PacketTranslator::handle(std::uint8_t *packet, std::size_t size)
{
    const std::optional<PacketView> view = parsePacket(packet, size);
    // Fragments have no ports in their view, so they are dropped here along with IPv6 and other
    // protocols.
    if (!view || view->ipVersion != 4 || !view->hasPorts || isMulticastOrBroadcast(view->destination))
        return;
    // UDP to a mapped address fits neither branch and is dropped without an answer.
    if (view->protocol == kProtocolTcp) {
        handleTcp(packet, *view);
    } else if (!m_table.isMapped(view->destination)) {
        m_udp.send(view->sourceEndpoint(), view->destinationEndpoint(), packet + view->payloadOffset,
                   view->payloadSize());
    }
}

void PacketTranslator::handleTcp(std::uint8_t *packet, const PacketView &view)
{
    const std::int64_t now = m_clockMs();
    if (m_table.isMapped(view.destination)) {
        // The listener answering a translated flow.
        if (view.sourcePort != m_listenerPort)
            return;
        const std::optional<TcpTranslationTable::Return> back = m_table.inbound(view.destinationEndpoint(), now);
        if (!back)
            return;
        rewriteIpv4(packet, view, back->target, back->client);
        m_writer.write(packet, view.size);
        return;
    }
    // Only a SYN without ACK or RST may open a flow; a SYN with ACK is already an answer.
    const bool opening = (view.tcpFlags & (kTcpSyn | kTcpAck | kTcpRst)) == kTcpSyn;
    bool opened = false;
    const Endpoint target = view.destinationEndpoint();
    const std::optional<Endpoint> mapped = m_table.outbound(view.sourceEndpoint(), target, opening, now, &opened);
    if (!mapped) {
        refuse(packet, view);
        return;
    }
    // Zero means that no link address is set; the packet then goes to the client's own address.
    const std::uint32_t linkAddress = m_linkAddress.load(std::memory_order_relaxed);
    rewriteIpv4(packet, view, *mapped, { linkAddress != 0 ? linkAddress : view.source, m_listenerPort });
    m_writer.write(packet, view.size);
    // Reported after the write, and only for the packet that opened the flow, not for those that
    // follow.
    if (opened && m_flowOpened)
        m_flowOpened(*mapped, target);
}

void PacketTranslator::refuse(const std::uint8_t *packet, const PacketView &view)
{
    // A flow that is not (or no longer) carried is told so at once rather
    // than left to time out.
    std::uint8_t reset[40];
    // The size is 0 when the refused segment is itself a reset, and then nothing is sent.
    if (const std::size_t size = buildIpv4TcpReset(reset, sizeof reset, packet, view); size != 0)
        m_writer.write(reset, size);
}

} // namespace corvel::tun
