/*
 * Creates the one shared raw-socket provider when system() is first called.
 */
#include "platform/icmp/icmpecho.h"

#include "platform/icmp/rawsocketicmpecho.h"

namespace corvel::platform {

IcmpEchoProvider &IcmpEchoProvider::system()
{
    static RawSocketIcmpEchoProvider provider;
    return provider;
}

} // namespace corvel::platform
