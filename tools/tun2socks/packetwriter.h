#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace corvel::tun {

// Writes whole packets into the TUN link, from any thread.
class PacketWriter
{
public:
    explicit PacketWriter(int tunFd) : m_fd(tunFd) {}
    // A full link drops the packet, as a full queue would.
    void write(const std::uint8_t *packet, std::size_t size);
    std::uint16_t nextIdentification() { return m_identification.fetch_add(1, std::memory_order_relaxed); }

private:
    const int m_fd;
    std::atomic<std::uint16_t> m_identification { 1 };
};

} // namespace corvel::tun
