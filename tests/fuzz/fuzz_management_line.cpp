// A line from OpenVPN's management interface, read as the protocol reads it:
// simplified, then offered to every line parser.
#include "client/connection/openvpn/openvpnlines.h"
#include "fuzzsupport.h"

using namespace corvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QString line = kyfuzz::text(data, size).simplified();
    stateConnectedLocalAddress(line);
    stateConnectedServerAddress(line);
    parsePushReply(line);
    pushedPingSeconds(line);
    stateLineEvent(line);
    routeGatewayFromLogLine(line);
    parseByteCountLine(line);
    isUsableIpv4Address(line);
    isContiguousNetmask(line);
    return 0;
}
