#pragma once

#include "tools/owned-tap/adapterclassification.h"
#include "tools/owned-tap/devicecontext.h"
#include "tools/owned-tap/ownedtapmachine.h"

#include <optional>

namespace corvel::ownedtap {

inline constexpr char16_t tapHardwareId[] = u"root\\tap0901";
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

// One run's working state: the machine and the device context over it.
class OwnedAdapterOperations
{
public:
    explicit OwnedAdapterOperations(const OwnedTapMachine &machine);

    // Makes (or resumes making) the owned adapter until it is ready.
    void ensureOwnedAdapter();
    // Removes the owned adapter; at most one of the two is given.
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

    Scan scan(const OwnerRecord &record);
    void createOwnedAdapter(OwnerRecord &record);
    void completePendingDevice(OwnerRecord &record, Scan &current);
    void waitUntilReady(const OwnerRecord &record, const Scan &current);
    void removeLocatedDevice(const OwnerRecord &record, const Scan &current);
    void waitUntilGone(const AdapterEntry &device);

    const OwnedTapMachine &m_machine;
    DeviceContext m_context;
};

} // namespace corvel::ownedtap
