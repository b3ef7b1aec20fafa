#include "service/xray/interfaceinventory.h"

#include <QNetworkInterface>
#include <QUuid>

#include "platform/network/routetable.h"

namespace corvel {

namespace {

QUuid interfaceGuid(const QString &name, const RouteTable &routes)
{
    const QUuid direct(name);
    if (!direct.isNull() || name.isEmpty())
        return direct;
    const std::optional<InterfaceLuid> luid = routes.luidFromName(name);
    const std::optional<QUuid> guid = luid ? routes.guidFromLuid(*luid) : std::nullopt;
    return guid.value_or(QUuid());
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
