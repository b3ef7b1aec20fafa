#pragma once

#include <QString>

namespace corvel {

// What the smart protocol hands its Xray half: the owned adapter, the
// physical uplink and the OpenVPN server. A plain value, copied freely.
struct SmartUnderlayContext
{
    QString tapInterfaceName;
    QString physicalInterfaceName;
    int tapInterfaceIndex = 0;
    int physicalInterfaceIndex = 0;
    QString tapAddress;
    QString physicalAddress;
    QString serverAddress;
    quint32 serverPort = 0;

    // Two distinct named interfaces with distinct usable addresses, and a
    // public OpenVPN server with a real port.
    bool isValid() const;
};

} // namespace corvel
