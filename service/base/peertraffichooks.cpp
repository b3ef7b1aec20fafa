/*
 * Holds one unowned pointer to the hooks registered last; withdrawing clears it only for the
 * object it still names.
 */
#include "service/base/peertraffichooks.h"

namespace corvel {

namespace {

PeerTrafficHooks *g_registered = nullptr;

} // namespace

PeerTrafficHooks *PeerTrafficHooks::registered()
{
    return g_registered;
}

void PeerTrafficHooks::registerHooks()
{
    g_registered = this;
}

void PeerTrafficHooks::withdrawHooks()
{
    if (g_registered == this)
        g_registered = nullptr;
}

} // namespace corvel
