/*
 * Reads the machine's network interfaces through Qt into plain entries, afresh on each call.
 * Addresses are kept as text, so later comparisons go by spelling; an index Qt does not know is 0,
 * which callers that need a usable interface have to skip.
 */
#include "service/xray/interfaceinventory.h"

#include <QNetworkInterface>

namespace corvel {

QList<InterfaceInventoryEntry> machineInterfaceInventory()
{
    QList<InterfaceInventoryEntry> inventory;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        InterfaceInventoryEntry entry;
        entry.index = iface.index();
        entry.link = iface.name();
        entry.humanReadableName = iface.humanReadableName();
        for (const QNetworkAddressEntry &address : iface.addressEntries())
            entry.addresses.append(address.ip().toString());
        entry.up = iface.flags().testFlag(QNetworkInterface::IsUp);
        entry.running = iface.flags().testFlag(QNetworkInterface::IsRunning);
        inventory.append(entry);
    }
    return inventory;
}

} // namespace corvel
