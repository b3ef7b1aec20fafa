// A buffer of rtnetlink messages as the route table, the address
// subscription and the owned adapter's link layer read them from the kernel:
// every message goes through each reader, which must stay inside it.
#include "fuzzsupport.h"
#include "platform/devices/linknetlink.h"
#include "platform/netlink/netlinkreader.h"
#include "platform/network/routemessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Aligned as a receive buffer is.
    const QByteArray buffer = kyfuzz::bytes(data, size);
    namespace route_messages = corvel::route_messages;
    for (const nlmsghdr &message : corvel::platform::NetlinkMessages(buffer.constData(), size_t(buffer.size()))) {
        route_messages::ipv4RouteOf(message);
        route_messages::ipv6RouteOf(message);
        route_messages::outputInterfaceOf(message);
        route_messages::unicastAddressOf(message, 1, 0x0100007f);
        route_messages::addressChangesOf(message);
        corvel::platform::LinkNetlink::factsOf(message);
    }
    return 0;
}
