/*
 * Picks a name for the owned TUN link and creates the link under it. The chosen name is made
 * durable before the kernel is asked for anything, so a run that stops between the two steps
 * leaves a record naming the link it was about to make.
 */
#include "tools/owned-tap/ownedlink.h"

#include "tools/owned-tap/adapterclassification.h"
#include "tools/owned-tap/stageerror.h"

#include <algorithm>
#include <cstdio>

namespace corvel::ownedtap {

std::optional<std::string> freeOwnedLinkName(const std::vector<AdapterEntry> &entries, const OwnerRecord &record)
{
    for (int number = 0; number < 10000; ++number) {
        // The prefix, four digits and the ending NUL have to fit in 16 bytes: "kytap0003" takes
        // 10.
        char name[16];
        std::snprintf(name, sizeof name, "%s%04d", ownedLinkPrefix, number);
        const WideText wide = widen(name);
        const bool taken = priorLinkNamesContain(record, wide)
                           || std::any_of(entries.begin(), entries.end(),
                                          [&](const AdapterEntry &entry) { return entry.linkName == wide; });
        if (!taken)
            return std::string(name);
    }
    return std::nullopt;
}

void createOwnedLink(const OwnedTapMachine &machine, OwnerRecord &record, const std::vector<AdapterEntry> &entries)
{
    // A record that already names a link is refused, because a second stamp would overwrite the
    // only note of the first name.
    if (!isValidOwnerRecord(record) || record.phase != OwnerPhase::Preparing || !record.linkName.empty())
        raiseStage("create-owned-adapter");
    const std::optional<std::string> name = freeOwnedLinkName(entries, record);
    if (!name)
        raiseStage("create-owned-adapter");
    // The stamp goes on a copy, so when the write raises, the caller's record still names no link.
    OwnerRecord stamped = record;
    stamped.linkName = widen(*name);
    writeOwnerRecord(machine.ownerRecords, stamped);
    record = stamped;
    reachedDurableStep(machine.durableStep, "record-stamped");

    const platform::NewTunLink link{*name, narrow(ownedAdapterName(record.leaseId)),
                                    {leaseNamePrefix + narrow(record.leaseId)}};
    if (const platform::Status created = machine.links.create(link); !created)
        raiseStage("create-owned-adapter", created.failure());
    reachedDurableStep(machine.durableStep, "device-registered");
}

} // namespace corvel::ownedtap
