/*
 * Decides whether a proxy outbound may send through the VPN adapter it names, and gives that
 * adapter's index. checkProxyAdapter() takes the source address and interface name from the
 * outbound, has ownedAdapterProven() tie them to the owned adapter's reported state and to one
 * running interface, then counts again under looser conditions. Both passes use the same
 * inventory, so they judge the same snapshot.
 */
#include "service/xray/proxyadaptercheck.h"

#include <QHostAddress>

#include "common/ownedadapter/ownedadapterstate.h"
#include "common/utils/networkutilities.h"
#include "service/base/ownedtapadaptercontrol.h"

namespace corvel {

namespace {

QString sendThroughOf(const QJsonObject &outbound)
{
    return outbound.value(QLatin1String("sendThrough")).toString();
}

QString interfaceOf(const QJsonObject &outbound)
{
    return outbound.value(QLatin1String("streamSettings"))
            .toObject()
            .value(QLatin1String("sockopt"))
            .toObject()
            .value(QLatin1String("interface"))
            .toString();
}

// Written exactly as it prints, and an address a socket can be sent from.
bool isUsableSourceAddress(const QString &text)
{
    if (!NetworkUtilities::isIpv4AddressText(text))
        return false;
    const QHostAddress address(text);
    return address.toIPv4Address() != 0 && !address.isLoopback() && !address.isMulticast();
}

bool ownedAdapterProven(const QString &sendThrough, const QString &iface, OwnedTapAdapterControl *ownedTap,
                        const QList<InterfaceInventoryEntry> &inventory)
{
    if (!ownedTap)
        return false;
    const OwnedOpenVpnAdapterState state = validateOwnedAdapterReply(ownedTap->queryOwnedTapAdapter());
    // An empty interface name is refused here, so it cannot match an entry that has no readable
    // name.
    if (!state.valid || !state.hasOwner || !state.ready || !isOwnedAdapterLinkName(state.link) || iface.isEmpty()
        || !isUsableSourceAddress(sendThrough))
        return false;
    int matches = 0;
    for (const InterfaceInventoryEntry &entry : inventory) {
        // The link name comes from the adapter query, the readable name and address from the
        // outbound; one entry has to carry all three.
        if (entry.index > 0 && entry.up && entry.running && entry.humanReadableName == iface
            && entry.link == state.link && entry.addresses.contains(sendThrough))
            ++matches;
    }
    return matches == 1;
}

} // namespace

bool isProxyAdapterOutbound(const QJsonObject &outbound)
{
    return outbound.value(QLatin1String("tag")).toString() == QLatin1String("ky-proxy")
            && outbound.value(QLatin1String("protocol")).toString() == QLatin1String("freedom");
}

std::optional<qint32> checkProxyAdapter(const QJsonObject &outbound, OwnedTapAdapterControl *ownedTap,
                                        const QList<InterfaceInventoryEntry> &inventory)
{
    const QString sendThrough = sendThroughOf(outbound);
    const QString iface = interfaceOf(outbound);
    if (!ownedAdapterProven(sendThrough, iface, ownedTap, inventory))
        return std::nullopt;
    std::optional<qint32> selected;
    int matches = 0;
    for (const InterfaceInventoryEntry &entry : inventory) {
        if (entry.humanReadableName != iface || !entry.up)
            continue;
        for (const QString &address : entry.addresses) {
            // Counts interfaces of that name that are up, running or not. The proven adapter is
            // among them, so a count of 1 means it is the one selected; a second interface with
            // the same name and address makes it 2 and the answer nothing.
            if (address == sendThrough) {
                selected = entry.index;
                ++matches;
            }
        }
    }
    return matches == 1 ? selected : std::nullopt;
}

} // namespace corvel
