/*
 * Decides which adapter in a list, if any, belongs to the lease of an owner record.
 * locateOwnedAdapter picks one of three searches by the record's phase and whether it has a link
 * name; conflicting or ambiguous evidence becomes Mismatch. The index in the answer has meaning
 * only for Owned and PendingLink and is 0 otherwise. Two further checks look for traces of leases
 * without an owner record.
 */
#include "tools/owned-tap/adapterclassification.h"

namespace corvel::ownedtap {

namespace {

constexpr char16_t ownedNamePrefix[] = u"KY OpenVPN UDP ";
// Compared with lower-cased names, so it must remain the lower-case form of the prefix above.
constexpr char16_t lowerOwnedNamePrefix[] = u"ky openvpn udp ";

OwnedAdapterLocation mismatch()
{
    return {OwnedAdapterClass::Mismatch, 0};
}

bool carriesLease(const AdapterEntry &entry, const OwnerRecord &record, const WideText &ownedName)
{
    // Either sign is enough, so an adapter that bears only one of them is still noticed and judged
    // by the caller.
    return entry.friendlyName == ownedName || entry.leaseMarker == record.leaseId;
}

OwnedAdapterLocation locateOwned(const OwnerRecord &record, const std::vector<AdapterEntry> &entries)
{
    if (!isBracedGuid(record.adapterGuid) || record.linkName.empty())
        return mismatch();
    std::optional<std::size_t> candidate;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A match on either the GUID or the link name makes a candidate. One that agrees on only
        // one of them thus ends as Mismatch below instead of passing as NoOwner.
        if (!equalIgnoringCase(entries[i].adapterGuid, record.adapterGuid) && entries[i].linkName != record.linkName)
            continue;
        if (candidate)
            return mismatch();
        candidate = i;
    }
    if (!candidate)
        return {OwnedAdapterClass::NoOwner, 0};
    const AdapterEntry &entry = entries[*candidate];
    if (equalIgnoringCase(entry.adapterGuid, record.adapterGuid) && entry.linkName == record.linkName
        && entry.friendlyName == ownedAdapterName(record.leaseId) && entry.leaseMarker == record.leaseId
        && entry.ownedKind)
        return {OwnedAdapterClass::Owned, *candidate};
    return mismatch();
}

// The record names no link yet, so the adapter is sought by the lease's name and marker instead.
OwnedAdapterLocation locateUnstamped(const OwnerRecord &record, const std::vector<AdapterEntry> &entries)
{
    const WideText ownedName = ownedAdapterName(record.leaseId);
    std::optional<std::size_t> carrier;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const AdapterEntry &entry = entries[i];
        if (!carriesLease(entry, record, ownedName))
            continue;
        // Refuses a second carrier, one that bears the name without the marker, and one whose link
        // the record lists as a prior one.
        if (carrier || !entry.ownedKind || entry.leaseMarker != record.leaseId
            || priorLinkNamesContain(record, entry.linkName))
            return mismatch();
        carrier = i;
    }
    if (!carrier)
        return {OwnedAdapterClass::Prepared, 0};
    return {OwnedAdapterClass::PendingLink, *carrier};
}

OwnedAdapterLocation locateStamped(const OwnerRecord &record, const std::vector<AdapterEntry> &entries)
{
    if (priorLinkNamesContain(record, record.linkName))
        return mismatch();
    std::optional<std::size_t> candidate;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].linkName != record.linkName)
            continue;
        if (candidate)
            return mismatch();
        candidate = i;
    }
    // With the recorded link absent, any other adapter that carries the lease contradicts the
    // record; only without one is the lease still Prepared.
    if (!candidate) {
        const WideText ownedName = ownedAdapterName(record.leaseId);
        for (const auto &entry : entries) {
            if (carriesLease(entry, record, ownedName))
                return mismatch();
        }
        return {OwnedAdapterClass::Prepared, 0};
    }
    const AdapterEntry &entry = entries[*candidate];
    // The friendly name is not compared at this stage, and the GUID only once the record holds
    // one.
    if (entry.leaseMarker != record.leaseId || !entry.ownedKind
        || (!record.adapterGuid.empty() && !equalIgnoringCase(entry.adapterGuid, record.adapterGuid)))
        return mismatch();
    return {OwnedAdapterClass::PendingLink, *candidate};
}

} // namespace

WideText ownedAdapterName(std::u16string_view leaseId)
{
    return WideText(ownedNamePrefix) + WideText(leaseId);
}

OwnedAdapterLocation locateOwnedAdapter(const OwnerRecord &record, const std::vector<AdapterEntry> &entries)
{
    // Tested before validity, so a record in this phase gives NoOwner whatever its other fields
    // hold.
    if (record.phase == OwnerPhase::None)
        return {OwnedAdapterClass::NoOwner, 0};
    if (!isValidOwnerRecord(record))
        return mismatch();
    if (record.phase == OwnerPhase::Owned)
        return locateOwned(record, entries);
    if (record.linkName.empty())
        return locateUnstamped(record, entries);
    return locateStamped(record, entries);
}

bool strayOwnedMarkerPresent(const std::vector<AdapterEntry> &entries)
{
    const std::u16string_view prefix = lowerOwnedNamePrefix;
    for (const auto &entry : entries) {
        if (isLowerHex32(lowerCased(entry.leaseMarker)))
            return true;
        const WideText name = lowerCased(entry.friendlyName);
        // The prefix alone is no trace: what follows it must pass isLowerHex32 too. The size test
        // comes first, so there is always something left to check.
        if (name.size() > prefix.size() && std::u16string_view(name).substr(0, prefix.size()) == prefix
            && isLowerHex32(std::u16string_view(name).substr(prefix.size())))
            return true;
    }
    return false;
}

// Ignores case, unlike carriesLease, so a marker or name that differs from the lease only in case
// still counts as a trace.
bool leaseLeavesNoTrace(std::u16string_view leaseId, const std::vector<AdapterEntry> &entries)
{
    // For a malformed id nothing can be ruled out, so the answer is false even when the list is
    // empty.
    if (!isLowerHex32(leaseId))
        return false;
    const WideText ownedName = ownedAdapterName(leaseId);
    for (const auto &entry : entries) {
        if (equalIgnoringCase(entry.leaseMarker, leaseId) || equalIgnoringCase(entry.friendlyName, ownedName))
            return false;
    }
    return true;
}

} // namespace corvel::ownedtap
