#pragma once

#include <QtGlobal>

namespace corvel {

// The interface and gateway of the machine's default IPv4 route. An all-zero
// record means that no uplink was found.
struct DefaultUplink
{
    quint32 interfaceIndex = 0;
    quint32 nextHop = 0; // network byte order
    quint32 routeMetric = 0;
    quint32 interfaceMetric = 0;
    bool up = false;
    bool valid = false;
    bool hardware = false;
    bool excluded = false;

    friend bool operator==(const DefaultUplink &, const DefaultUplink &) = default;
};

} // namespace corvel
