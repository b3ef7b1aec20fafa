#pragma once

#include "service/tunnelconfig/interfaceconfig.h"

namespace corvel {

// What runs past the kill switch's filters for a peer: the tunnel daemon's
// hooks, which the network control reaches through the registered ones
// without knowing the daemon.
class PeerTrafficHooks
{
public:
    // The hooks of this process; null while none are registered.
    static PeerTrafficHooks *registered();

    virtual void prepareActivation(const InterfaceConfig &config, int inetAdapterIndex) = 0;
    virtual void applySplitTunnel(const InterfaceConfig &config, int vpnAdapterIndex) = 0;

protected:
    PeerTrafficHooks() = default;
    ~PeerTrafficHooks() = default;

    // Makes these the process's hooks; a later registration takes over.
    void registerHooks();
    // Withdraws these, when they are still the registered ones.
    void withdrawHooks();
};

} // namespace corvel
