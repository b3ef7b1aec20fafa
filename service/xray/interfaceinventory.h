#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace corvel {

class RouteTable;

// One network interface as the proxy core's adapter checks see it.
struct InterfaceInventoryEntry
{
    qint32 index = 0;
    QString guidText; // braced, lower case; the null GUID when unknown
    QString humanReadableName;
    QStringList addresses; // each address entry as it prints
    bool up = false;
    bool running = false;
};

// Every interface of the machine. The GUID is the name-based UUID of the
// link's name, the null GUID for a link that could not be read.
QList<InterfaceInventoryEntry> machineInterfaceInventory(const RouteTable &routes);

} // namespace corvel
