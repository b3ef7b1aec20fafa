/*
 * Hands one packet to the link per write call, tried again only after a signal.
 */
#include "tools/tun2socks/packetwriter.h"

#include <cerrno>
#include <unistd.h>

namespace corvel::tun {

void PacketWriter::write(const std::uint8_t *packet, std::size_t size)
{
    while (::write(m_fd, packet, size) < 0 && errno == EINTR) {
    }
}

} // namespace corvel::tun
