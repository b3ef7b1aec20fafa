/*
 * Checks that a smart context is consistent before it is used: interface names, indexes and
 * addresses must differ between the two sides, and the server must lie outside the listed ranges.
 */
#include "client/connection/xray/smartunderlaycontext.h"

#include "common/vless/vlesspeer.h"

#include <QHostAddress>

namespace corvel {

namespace {

bool isAcceptableInterfaceName(const QString &name)
{
    if (name.isEmpty() || name.size() > 256)
        return false;
    // Refuses control characters, line breaks among them, anywhere in the name.
    for (const QChar c : name) {
        if (c.isNull() || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// Ranges a server the tunnel is built to can never be in.
bool isInNonPublicRange(const QString &text)
{
    static const char *const ranges[] = {"10.0.0.0/8",     "172.16.0.0/12", "192.168.0.0/16",
                                         "169.254.0.0/16", "100.64.0.0/10", "127.0.0.0/8",
                                         "0.0.0.0/8",      "224.0.0.0/4",   "240.0.0.0/4"};
    const QHostAddress address(text);
    for (const char *range : ranges) {
        if (address.isInSubnet(QHostAddress::parseSubnet(QLatin1String(range))))
            return true;
    }
    return false;
}

} // namespace

bool SmartUnderlayContext::isValid() const
{
    if (!isAcceptableInterfaceName(tapInterfaceName) || !isAcceptableInterfaceName(physicalInterfaceName)
        || tapInterfaceName == physicalInterfaceName)
        return false;
    if (tapInterfaceIndex <= 0 || physicalInterfaceIndex <= 0 || tapInterfaceIndex == physicalInterfaceIndex)
        return false;
    if (!isUsableIpv4Literal(tapAddress) || !isUsableIpv4Literal(physicalAddress) || tapAddress == physicalAddress)
        return false;
    // The literal check comes first, so the range test works on text already accepted as an IPv4
    // address.
    if (!isUsableIpv4Literal(serverAddress) || isInNonPublicRange(serverAddress))
        return false;
    return serverPort >= 1 && serverPort <= 65535;
}

} // namespace corvel
