#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include "platform/firewall/filterengine.h"
#include "platform/network/routetable.h"

namespace corvel {

// What the firewall takes from the machine: the filter engine and the
// loopback interfaces.
struct FirewallPlatform
{
    std::shared_ptr<FilterEngine> engine;
    // The interface rows of type software loopback, in the system's order.
    std::function<QList<NetworkInterfaceRow>()> loopbackInterfaces;

    // The book of the engine's sublayers, in the machine data folder.
    static constexpr const char *kFilterBookFileName = "filter-engine-sublayers.json";

    // The machine's: one engine for the process, whose sublayers are kept in
    // the machine data folder.
    static FirewallPlatform system();
};

// The rows of the machine's interfaces whose type is software loopback.
QList<NetworkInterfaceRow> systemLoopbackInterfaces();

} // namespace corvel
