#pragma once

#include "tools/owned-tap/adapterscan.h"
#include "tools/owned-tap/ownerrecord.h"

namespace corvel::ownedtap {

enum class OwnedAdapterClass { NoOwner, Prepared, PendingLink, Owned, Mismatch };

struct OwnedAdapterLocation
{
    OwnedAdapterClass adapterClass = OwnedAdapterClass::NoOwner;
    // The located entry, for PendingLink (the link exists but the record
    // is not Owned yet) and Owned.
    std::size_t index = 0;
};

// "KY OpenVPN UDP " followed by the lease id.
WideText ownedAdapterName(std::u16string_view leaseId);

OwnedAdapterLocation locateOwnedAdapter(const OwnerRecord &record, const std::vector<AdapterEntry> &entries);
// Some device carries any owned-adapter lease, in whatever case.
bool strayOwnedMarkerPresent(const std::vector<AdapterEntry> &entries);
// No device carries this lease, in whatever case.
bool leaseLeavesNoTrace(std::u16string_view leaseId, const std::vector<AdapterEntry> &entries);

} // namespace corvel::ownedtap
