#pragma once

#include <memory>

#include "platform/firewall/nftablesloader.h"

namespace corvel {

// What the firewall takes from the machine: the loader that hands its table
// to the kernel.
struct FirewallPlatform
{
    std::shared_ptr<NftablesLoader> nftables;

    // The machine's: libnftables in the service's network namespace.
    static FirewallPlatform system();
};

} // namespace corvel
