#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "tools/tun2socks/ippacket.h"

namespace corvel::tun {

class PacketWriter;
class TcpTranslationTable;
class UdpCarrier;

// Handles each packet read from the link: TCP is translated towards the
// local listener and back, UDP handed to the UDP carrier. Everything else
// (ICMP, IPv6, fragments, multicast and broadcast) is not carried.
class PacketTranslator
{
public:
    PacketTranslator(TcpTranslationTable &table, UdpCarrier &udp, PacketWriter &writer, std::uint16_t listenerPort,
                     std::function<std::int64_t()> clockMs);

    // The link's own address, where the listener is reached (host order);
    // until it has one, the sender's address takes its place.
    void setLinkAddress(std::uint32_t address) { m_linkAddress.store(address, std::memory_order_relaxed); }

    // Called on this thread for each new TCP flow, once its opening segment
    // went on to the listener; set before the first packet.
    using FlowOpened = std::function<void(Endpoint mapped, Endpoint target)>;
    void setFlowOpened(FlowOpened flowOpened) { m_flowOpened = std::move(flowOpened); }

    // `packet` may be changed in place.
    void handle(std::uint8_t *packet, std::size_t size);

private:
    void handleTcp(std::uint8_t *packet, const PacketView &view);
    void refuse(const std::uint8_t *packet, const PacketView &view);

    TcpTranslationTable &m_table;
    UdpCarrier &m_udp;
    PacketWriter &m_writer;
    const std::uint16_t m_listenerPort;
    const std::function<std::int64_t()> m_clockMs;
    std::atomic<std::uint32_t> m_linkAddress { 0 };
    FlowOpened m_flowOpened;
};

} // namespace corvel::tun
