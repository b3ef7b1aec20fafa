#include "service/xray/interfaceinventory.h"

#include <QNetworkInterface>
#include <QUuid>

#include "platform/network/routetable.h"

namespace corvel {

namespace {

// The link's GUID as the owned adapter's record names it: the name-based
// UUID of the link's name, read with the link's row.
QUuid interfaceGuid(const QString &name, const RouteTable &routes)
{
    if (name.isEmpty())
        return QUuid();
    const platform::Result<NetworkInterfaceRow> row = routes.interfaceRowByName(name);
    return row ? row->guid : QUuid();
}

} // namespace

QList<InterfaceInventoryEntry> machineInterfaceInventory(const RouteTable &routes)
{
    QList<InterfaceInventoryEntry> inventory;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        InterfaceInventoryEntry entry;
        entry.index = iface.index();
        entry.guidText = bracedGuidText(interfaceGuid(iface.name(), routes));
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
