/*
 * Turns the kernel's list of links into the entries that ownership decisions are made on. Each
 * entry joins what the link itself reports with what is derived from its names: the GUID, the
 * owned kind and the lease marker.
 */
#include "tools/owned-tap/adapterscan.h"

#include "tools/owned-tap/linkguid.h"
#include "tools/owned-tap/stageerror.h"

#include <algorithm>

namespace corvel::ownedtap {

namespace {

// The first alternative name with the prefix wins, so "kylease-abc" yields "abc"; a link without
// one gets an empty marker.
WideText leaseMarkerOf(const platform::TunLinkState &link)
{
    const std::string_view prefix = leaseNamePrefix;
    for (const std::string &name : link.alternativeNames) {
        if (std::string_view(name).substr(0, prefix.size()) == prefix)
            return widen(std::string_view(name).substr(prefix.size()));
    }
    return {};
}

} // namespace

// The length is fixed, so "kytap0007" passes while "kytap7" and "kytap00012" do not.
bool isOwnedLinkName(std::string_view name)
{
    const std::string_view prefix = ownedLinkPrefix;
    return name.size() == prefix.size() + 4 && name.substr(0, prefix.size()) == prefix
           && std::all_of(name.begin() + std::ptrdiff_t(prefix.size()), name.end(),
                          [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<AdapterEntry> scanNetAdapters(platform::TunLinks &links)
{
    platform::Result<std::vector<platform::TunLinkState>> listed = links.links();
    if (!listed)
        raiseStage("enumerate-adapters", listed.failure());
    // Too many links is an error rather than a shortened list, in which an existing link could
    // seem absent. Exactly 4096 still passes.
    if (listed->size() > maxAdapterEntries)
        raiseStage("adapter-count");
    std::vector<AdapterEntry> entries;
    entries.reserve(listed->size());
    for (const platform::TunLinkState &link : *listed) {
        AdapterEntry entry;
        entry.linkName = widen(link.name);
        entry.adapterGuid = widen(bracedGuidText(guidForLinkName(link.name)));
        entry.friendlyName = widen(link.alias);
        entry.ownedKind = link.persistentTun && isOwnedLinkName(link.name);
        entry.ready = link.up;
        entry.leaseMarker = leaseMarkerOf(link);
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace corvel::ownedtap
