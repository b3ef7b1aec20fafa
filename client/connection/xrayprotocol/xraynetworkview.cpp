#include "client/connection/xrayprotocol/xraynetworkview.h"

#include <QNetworkInterface>

#include "common/utils/networkutilities.h"
#include "platform/network/routetable.h"

namespace corvel {

XrayNetworkView XrayNetworkView::system()
{
    XrayNetworkView view;
    view.interfaces = [] {
        QList<Interface> found;
        for (const QNetworkInterface &entry : QNetworkInterface::allInterfaces()) {
            Interface item;
            item.index = entry.index();
            item.name = entry.humanReadableName();
            const auto flags = entry.flags();
            item.upAndRunning = flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning);
            item.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
            item.link = entry.name();
            for (const QNetworkAddressEntry &address : entry.addressEntries())
                item.addresses.append(address.ip().toString());
            found.append(item);
        }
        return found;
    };
    view.bestRouteInterfaceIndex = [](const QHostAddress &address) {
        return NetworkUtilities::bestRouteInterfaceIndex(address);
    };
    view.bestRouteInterfaceIndexFromSource = [](const QHostAddress &source, const QHostAddress &address) {
        const std::optional<quint32> index = RouteTable::system().bestInterfaceFrom(source, address);
        return index ? int(*index) : -1;
    };
    return view;
}

bool XrayNetworkView::interfaceHasAddress(int index, const QString &name, const QString &address) const
{
    for (const Interface &entry : interfaces()) {
        if (entry.index == index)
            return entry.name == name && entry.upAndRunning && entry.addresses.contains(address);
    }
    return false;
}

int XrayNetworkView::uniqueAdapterIndex(const QString &name, const QString &address) const
{
    const Interface *match = nullptr;
    const QList<Interface> all = interfaces();
    for (const Interface &entry : all) {
        if (entry.name != name)
            continue;
        if (match)
            return 0;
        match = &entry;
    }
    if (!match || match->index <= 0 || !match->upAndRunning || !match->addresses.contains(address))
        return 0;
    return match->index;
}

} // namespace corvel
