#pragma once

#include "platform/devices/tunlinks.h"
#include "tools/owned-tap/widetext.h"

#include <vector>

namespace corvel::ownedtap {

// One link of the namespace with the facts ownership depends on.
struct AdapterEntry
{
    WideText linkName;
    // The GUID every process derives from the link's name.
    WideText adapterGuid;
    // The link's alias.
    WideText friendlyName;
    // A persistent TUN link under an owned-link name ("kytap" and 4 digits).
    bool ownedKind = false;
    bool ready = false;
    // What its "kylease-" further name carries.
    WideText leaseMarker;
};

inline constexpr std::size_t maxAdapterEntries = 4096;
inline constexpr char ownedLinkPrefix[] = "kytap";
inline constexpr char leaseNamePrefix[] = "kylease-";

// "kytap" followed by 4 digits.
bool isOwnedLinkName(std::string_view name);
// Every link of the namespace, in the kernel's order.
std::vector<AdapterEntry> scanNetAdapters(platform::TunLinks &links);

} // namespace corvel::ownedtap
