/*
 * Creates, removes and reports the one owned TUN link by comparing a stored owner record with a
 * fresh scan of the links. Creation saves a Preparing record before the link is made and an Owned
 * one after its alias is right, so a later run can resume from the class its scan finds. Removal
 * goes the other way and clears the record only once the link is gone. Failures leave as named
 * stages.
 */
#include "tools/owned-tap/ownedadapteroperations.h"

#include "tools/owned-tap/ownedlink.h"
#include "tools/owned-tap/stageerror.h"

#include <algorithm>

namespace corvel::ownedtap {

namespace {

constexpr char16_t earlierNamePrefix[] = u"ROOT\\NET\\";

// Notes the names of the links that exist before creation, so that a link made afterwards can be
// told apart from them.
OwnerRecord freshRecord(const std::vector<AdapterEntry> &entries)
{
    OwnerRecord record;
    record.phase = OwnerPhase::Preparing;
    record.identity = ownerIdentity;
    record.leaseId = newLeaseId();
    for (const auto &entry : entries)
        record.priorLinkNames.push_back(entry.linkName);
    return record;
}

} // namespace

// Maps the earlier form to a link name by its four digits: "ROOT\NET\0007" becomes "kytap0007".
// Text that does not fit, such as "ROOT\NET\00A7", is returned unchanged.
WideText linkNameOfStoredName(const WideText &stored)
{
    const std::u16string_view prefix = earlierNamePrefix;
    if (stored.size() != prefix.size() + 4 || !equalIgnoringCase(std::u16string_view(stored).substr(0, prefix.size()), prefix))
        return stored;
    const WideText digits = stored.substr(prefix.size());
    const WideText name = widen(ownedLinkPrefix) + digits;
    return isOwnedLinkName(narrow(name)) ? name : stored;
}

OwnedAdapterOperations::OwnedAdapterOperations(const OwnedTapMachine &machine)
    : m_machine(machine)
{
}

// The names are converted in memory only; the stored record keeps its old form until some
// operation writes it again.
OwnerRecord OwnedAdapterOperations::readRecord() const
{
    OwnerRecord record = readOwnerRecord(m_machine.ownerRecords);
    record.linkName = linkNameOfStoredName(record.linkName);
    for (WideText &prior : record.priorLinkNames)
        prior = linkNameOfStoredName(prior);
    return record;
}

OwnedAdapterOperations::Scan OwnedAdapterOperations::scan(const OwnerRecord &record)
{
    // The location's index refers to the entries of this very scan, so the two are kept together
    // and never mixed with another scan.
    Scan current;
    current.entries = scanNetAdapters(m_machine.links);
    current.location = locateOwnedAdapter(record, current.entries);
    return current;
}

void OwnedAdapterOperations::settle()
{
    if (m_machine.sleep)
        m_machine.sleep(settleDelay);
}

// The steps fall through in order: NoOwner becomes Prepared, then PendingLink, then Owned. A run
// that was cut short is continued by entering at the step its leftovers match, and an adapter
// already Owned goes straight to the recheck and the wait.
void OwnedAdapterOperations::ensureOwnedAdapter()
{
    OwnerRecord record = readRecord();
    Scan current = scan(record);
    if (current.adapterClass() == OwnedAdapterClass::Mismatch)
        raiseStage("owner-mismatch");
    if (current.adapterClass() == OwnedAdapterClass::NoOwner) {
        record = freshRecord(current.entries);
        // Saved before any link is made, so a run that ends just after creation leaves a record
        // holding the lease.
        writeOwnerRecord(m_machine.ownerRecords, record);
        reachedDurableStep(m_machine.durableStep, "record-preparing");
        // The same entries serve again, since writing the record changed no link.
        current.location = locateOwnedAdapter(record, current.entries);
    }
    if (current.adapterClass() == OwnedAdapterClass::Prepared) {
        // A run that ended after stamping left no link: the name is chosen anew.
        record.linkName.clear();
        createOwnedLink(m_machine, record, current.entries);
        current = scan(record);
        // PendingLink is the only right answer here: the link now exists, but the record is not
        // Owned yet.
        if (current.adapterClass() != OwnedAdapterClass::PendingLink)
            raiseStage("created-device-identity");
    }
    if (current.adapterClass() == OwnedAdapterClass::PendingLink)
        completePendingLink(record, current);

    current = scan(record);
    if (current.adapterClass() != OwnedAdapterClass::Owned)
        raiseStage("owned-device-recheck");
    waitUntilReady(record, current);
}

// The alias is put right before the record turns Owned. If setting it fails, the record stays as
// it was and the next run can try again.
void OwnedAdapterOperations::completePendingLink(OwnerRecord &record, const Scan &current)
{
    const AdapterEntry &link = current.located();
    const WideText ownedName = ownedAdapterName(record.leaseId);
    if (link.friendlyName != ownedName) {
        if (const platform::Status named = m_machine.links.setAlias(narrow(link.linkName), narrow(ownedName)); !named)
            raiseStage("pending-name-restore", named.failure());
    }
    record.phase = OwnerPhase::Owned;
    record.adapterGuid = link.adapterGuid;
    record.linkName = link.linkName;
    writeOwnerRecord(m_machine.ownerRecords, record);
    reachedDurableStep(m_machine.durableStep, "record-owned");
}

// Asks for the link to come up once, then polls with fresh scans. There are at most settleChecks
// scans with one wait fewer between them, and losing the Owned class on the way ends the wait with
// an error.
void OwnedAdapterOperations::waitUntilReady(const OwnerRecord &record, const Scan &current)
{
    if (!current.located().ready) {
        if (const platform::Status up = m_machine.links.setUp(narrow(current.located().linkName), true); !up)
            raiseStage("enable-owned-adapter", up.failure());
    }
    for (int check = 1;; ++check) {
        const Scan now = scan(record);
        if (now.adapterClass() != OwnedAdapterClass::Owned)
            raiseStage("owned-device-settle");
        if (now.located().ready)
            return;
        if (check >= settleChecks)
            raiseStage("owned-driver-ready");
        settle();
    }
}

void OwnedAdapterOperations::removeOwnedAdapter(const std::optional<WideText> &expectedGuid,
                                                const std::optional<WideText> &leaseId)
{
    const OwnerRecord record = readRecord();
    const Scan current = scan(record);
    if (leaseId) {
        // With no record left, a repeated removal of the same lease succeeds as long as no link
        // still carries it.
        if (record.phase == OwnerPhase::None) {
            if (leaseLeavesNoTrace(*leaseId, current.entries))
                return;
            raiseStage("remove-lease-marker-still-present");
        }
        // A request for another lease must not take down the link of the current one.
        if (record.leaseId != *leaseId)
            raiseStage("remove-stale-lease");
    }
    if (current.adapterClass() == OwnedAdapterClass::Mismatch)
        raiseStage("remove-owner-mismatch");
    if (expectedGuid) {
        if (!isBracedGuid(*expectedGuid))
            raiseStage("remove-expected-guid");
        // Without an owner the expected GUID must not be found on any link. With one, the record
        // must be Owned and hold that GUID, so a record still Preparing is refused.
        if (record.phase == OwnerPhase::None) {
            for (const auto &entry : current.entries) {
                if (equalIgnoringCase(entry.adapterGuid, *expectedGuid))
                    raiseStage("unowned-device-still-present");
            }
        } else if (record.phase != OwnerPhase::Owned || !equalIgnoringCase(record.adapterGuid, *expectedGuid)) {
            raiseStage("remove-expected-owner");
        }
    }
    // The remaining classes have no link of ours to remove, so only the record is cleared.
    if (current.adapterClass() == OwnedAdapterClass::PendingLink
        || current.adapterClass() == OwnedAdapterClass::Owned) {
        removeLocatedLink(current);
        waitUntilGone(current.located());
    }
    // Comes last on purpose: if the removal or the wait fails, the record is still there and the
    // removal can be repeated.
    clearOwnerRecord(m_machine.ownerRecords);
}

void OwnedAdapterOperations::removeLocatedLink(const Scan &current)
{
    const char *stage = current.adapterClass() == OwnedAdapterClass::Owned ? "remove-owned-adapter"
                                                                           : "remove-pending-device";
    if (const platform::Status removed = m_machine.links.remove(narrow(current.located().linkName)); !removed)
        raiseStage(stage, removed.failure());
}

// Looks for the link by name alone, whatever its marker or alias, and allows settleChecks scans
// before giving up.
void OwnedAdapterOperations::waitUntilGone(const AdapterEntry &link)
{
    for (int check = 1;; ++check) {
        const auto entries = scanNetAdapters(m_machine.links);
        const bool present = std::any_of(entries.begin(), entries.end(),
                                         [&](const AdapterEntry &entry) { return entry.linkName == link.linkName; });
        if (!present)
            return;
        if (check >= settleChecks)
            raiseStage("removed-device-still-present");
        settle();
    }
}

OwnerReport OwnedAdapterOperations::finalReport(OwnedTapOperation operation, const std::optional<WideText> &leaseId)
{
    const OwnerRecord record = readRecord();
    const Scan current = scan(record);
    if (current.adapterClass() == OwnedAdapterClass::Mismatch)
        raiseStage("query-owner-mismatch");
    const bool hasOwner = record.phase != OwnerPhase::None;
    // A marker without a record means a leftover link, which a query reports as an error rather
    // than as having no owner.
    if (operation == OwnedTapOperation::Query && !hasOwner && strayOwnedMarkerPresent(current.entries))
        raiseStage("query-missing-record-marker-still-present");
    if (operation == OwnedTapOperation::RemoveOwnedLease && !hasOwner && leaseId
        && !leaseLeavesNoTrace(*leaseId, current.entries))
        raiseStage("removed-lease-marker-still-present");
    if (hasOwner && !isValidOwnerRecord(record))
        raiseStage("query-invalid-lease");
    // An empty GUID is allowed, because a record has none until its link is completed.
    if (!record.adapterGuid.empty() && !isBracedGuid(record.adapterGuid))
        raiseStage("query-invalid-guid");
    // The class is tested before located() is used, since only a located link can be asked whether
    // it is ready. The link name stays empty until the record is Owned.
    return {hasOwner,
            current.adapterClass() == OwnedAdapterClass::Owned && current.located().ready,
            record.leaseId,
            record.adapterGuid,
            record.phase == OwnerPhase::Owned ? narrow(record.linkName) : std::string()};
}

} // namespace corvel::ownedtap
