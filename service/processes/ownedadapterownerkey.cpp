/*
 * Reduces a validated tool answer to the fields that identify an owner, and compares two of them.
 */
#include "service/processes/ownedadapterownerkey.h"

namespace corvel {

OwnedAdapterOwnerKey OwnedAdapterOwnerKey::from(const OwnedOpenVpnAdapterState &state)
{
    return OwnedAdapterOwnerKey { state.valid, state.hasOwner, state.ready, state.link.toUtf8(), state.leaseId.toUtf8() };
}

bool OwnedAdapterOwnerKey::sameOwnerAs(const OwnedAdapterOwnerKey &other) const
{
    // Readiness is left out, so an owner stays the same while its adapter becomes ready or stops
    // being so. Two empty keys never match.
    return valid && other.valid && hasOwner && other.hasOwner && !link.isEmpty() && !leaseId.isEmpty()
            && link == other.link && leaseId == other.leaseId;
}

} // namespace corvel
