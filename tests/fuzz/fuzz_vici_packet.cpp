// One packet from charon's control socket, as the client reads it after the
// length prefix: whatever parses must frame again to the same bytes.
#include <QByteArray>

#include <cstdlib>

#include "fuzzsupport.h"
#include "platform/strongswan/vicimessage.h"

using namespace corvel::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<ViciPacket> packet = ViciPacket::parse(bytes);
    if (!packet)
        return 0;
    packet->message.value("success");
    packet->message.sectionNames();
    const QByteArray frame = packet->frame();
    if (frame.mid(4) != bytes)
        std::abort();
    return 0;
}
