#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace corvel {

// What the Xray protocol reads of the machine's own network to check the
// tunnel it asked for: the interfaces with their names and addresses, and
// which interface carries the best route to an address. Tests hand in theirs.
struct XrayNetworkView
{
    struct Interface
    {
        int index = 0;
        QString name;          // the human-readable name
        bool upAndRunning = false;
        QStringList addresses; // text form of every address entry
        bool loopback = false;
        QString link;          // the link's own name
    };

    std::function<QList<Interface>()> interfaces;
    // -1 when there is no route.
    std::function<int(const QHostAddress &)> bestRouteInterfaceIndex;
    // The same for a packet leaving from the source address; left empty, the
    // plain look-up.
    std::function<int(const QHostAddress &source, const QHostAddress &)> bestRouteInterfaceIndexFromSource;

    static XrayNetworkView system();

    int bestRouteInterfaceIndexFrom(const QHostAddress &source, const QHostAddress &address) const
    {
        return bestRouteInterfaceIndexFromSource ? bestRouteInterfaceIndexFromSource(source, address)
                                                 : bestRouteInterfaceIndex(address);
    }

    // The interface is up and running and one of its addresses reads as the text.
    bool interfaceHasAddress(int index, const QString &name, const QString &address) const;
    // The index of the only interface of that name when it is up and carries
    // the address; 0 when no interface or several have that name, or the one
    // that has it is down or lacks the address.
    int uniqueAdapterIndex(const QString &name, const QString &address) const;
};

} // namespace corvel
