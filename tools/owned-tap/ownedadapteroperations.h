#pragma once

#include "tools/owned-tap/adapterclassification.h"
#include "tools/owned-tap/ownedtapmachine.h"

#include <optional>

namespace corvel::ownedtap {

inline constexpr int settleChecks = 50;
inline constexpr std::chrono::milliseconds settleDelay{100};

// The owner state that a run reports.
struct OwnerReport
{
    bool hasOwner = false;
    bool ready = false;
    WideText leaseId;
    WideText guid;
    // The owned TUN link's name, which OpenVPN is handed; empty until owned.
    std::string link;
};

enum class OwnedTapOperation { Query, Ensure, RemoveOwned, RemoveOwnedLease };

// The link name a record of an earlier install named by its device
// instance ("ROOT\NET\0003" is the link "kytap0003"); any other text as it is.
WideText linkNameOfStoredName(const WideText &stored);

// One run's work on the owned link.
class OwnedAdapterOperations
{
public:
    explicit OwnedAdapterOperations(const OwnedTapMachine &machine);

    // Makes (or resumes making) the owned link until it is up.
    void ensureOwnedAdapter();
    // Removes the owned link; at most one of the two is given.
    void removeOwnedAdapter(const std::optional<WideText> &expectedGuid, const std::optional<WideText> &leaseId);
    // The state after the operation, checked for what must not be there.
    OwnerReport finalReport(OwnedTapOperation operation, const std::optional<WideText> &leaseId);

private:
    struct Scan
    {
        std::vector<AdapterEntry> entries;
        OwnedAdapterLocation location;
        OwnedAdapterClass adapterClass() const { return location.adapterClass; }
        const AdapterEntry &located() const { return entries[location.index]; }
    };

    OwnerRecord readRecord() const;
    Scan scan(const OwnerRecord &record);
    void completePendingLink(OwnerRecord &record, const Scan &current);
    void waitUntilReady(const OwnerRecord &record, const Scan &current);
    void removeLocatedLink(const Scan &current);
    void waitUntilGone(const AdapterEntry &link);
    void settle();

    const OwnedTapMachine &m_machine;
};

} // namespace corvel::ownedtap
