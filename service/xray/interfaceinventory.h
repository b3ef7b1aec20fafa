#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace corvel {

// One network interface as the proxy core's adapter checks see it.
struct InterfaceInventoryEntry
{
    qint32 index = 0;
    QString link; // the link's own name
    QString humanReadableName;
    QStringList addresses; // each address entry as it prints
    bool up = false;
    bool running = false;
};

// Every interface of the machine.
QList<InterfaceInventoryEntry> machineInterfaceInventory();

} // namespace corvel
