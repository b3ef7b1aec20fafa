#pragma once

#include <QByteArray>

#include "common/ownedadapter/ownedadapterstate.h"

namespace corvel {

// Who owns the adapter, as one validated answer of the tool said.
struct OwnedAdapterOwnerKey
{
    bool valid = false;
    bool hasOwner = false;
    bool ready = false;
    QByteArray link;
    QByteArray leaseId;

    static OwnedAdapterOwnerKey from(const OwnedOpenVpnAdapterState &state);

    // Both answers name one owner with a link and a lease.
    bool sameOwnerAs(const OwnedAdapterOwnerKey &other) const;
};

} // namespace corvel
