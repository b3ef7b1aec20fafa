#include "tools/owned-tap/ownedadapteroperations.h"

#include "platform/devices/linuxlinkdevicelayer.h"

#include "tools/owned-tap/adapterclassification.h"
#include "tools/owned-tap/adapterdevices.h"
#include "tools/owned-tap/callercheck.h"
#include "tools/owned-tap/pendingdevice.h"
#include "tools/owned-tap/stageerror.h"

namespace corvel::ownedtap {

using namespace corvel::platform;

namespace {

OwnerRecord freshRecord(const std::vector<AdapterEntry> &entries)
{
    OwnerRecord record;
    record.phase = OwnerPhase::Preparing;
    record.identity = ownerIdentity;
    record.leaseId = newLeaseId();
    for (const auto &entry : entries)
        record.priorInstanceIds.push_back(entry.instanceId);
    return record;
}

} // namespace

OwnedAdapterOperations::OwnedAdapterOperations(const OwnedTapMachine &machine)
    : m_machine(machine)
    , m_context{machine.devices, machine.ownerRecords, machine.sleep, nullptr, machine.durableStep}
{
}

OwnedAdapterOperations::Scan OwnedAdapterOperations::scan(const OwnerRecord &record)
{
    Scan current;
    current.entries = scanNetAdapters(m_context.devices);
    current.location = locateOwnedAdapter(record, current.entries);
    return current;
}

void OwnedAdapterOperations::ensureOwnedAdapter()
{
    OwnerRecord record = readOwnerRecord(m_context.ownerRecords);
    Scan current = scan(record);
    if (current.adapterClass() == OwnedAdapterClass::Mismatch)
        raiseStage("owner-mismatch");
    if (current.adapterClass() == OwnedAdapterClass::NoOwner) {
        record = freshRecord(current.entries);
        writeOwnerRecord(m_context.ownerRecords, record);
        reachedDurableStep(m_context, "record-preparing");
        current.location = locateOwnedAdapter(record, current.entries);
    }
    if (current.adapterClass() == OwnedAdapterClass::Prepared) {
        createOwnedAdapter(record);
        current = scan(record);
        if (current.adapterClass() != OwnedAdapterClass::PendingDevice)
            raiseStage("created-device-identity");
    }
    if (current.adapterClass() == OwnedAdapterClass::PendingDevice)
        completePendingDevice(record, current);

    current = scan(record);
    if (current.adapterClass() != OwnedAdapterClass::Owned)
        raiseStage("owned-device-recheck");
    waitUntilReady(record, current);
}

void OwnedAdapterOperations::createOwnedAdapter(OwnerRecord &record)
{
    const WideText description = ownedAdapterName(record.leaseId);
    bool restartNeeded = false;
    GuidBytes adapterGuid{};
    std::uint32_t created = 0;
    {
        BoundOwnerRecord bound(m_context, record);
        created = tap_create_adapter(m_context, description.c_str(), tapHardwareId, &restartNeeded, &adapterGuid);
    }
    if (created != 0 || restartNeeded)
        raiseDeviceStage(m_context.devices, "create-owned-adapter", created);
}

void OwnedAdapterOperations::completePendingDevice(OwnerRecord &record, Scan &current)
{
    if (!isBracedGuid(current.located().adapterGuid) || !current.located().ready) {
        installPendingDevice(m_context, record, current.located());
        current = scan(record);
        if (current.adapterClass() != OwnedAdapterClass::PendingDevice)
            raiseStage("recovered-device-guid");
    }
    if (!isBracedGuid(current.located().adapterGuid))
        raiseStage("recovered-device-guid");
    restorePendingName(m_context, record);
    record.phase = OwnerPhase::Owned;
    record.adapterGuid = current.located().adapterGuid;
    record.instanceId = current.located().instanceId;
    writeOwnerRecord(m_context.ownerRecords, record);
    reachedDurableStep(m_context, "record-owned");
}

void OwnedAdapterOperations::waitUntilReady(const OwnerRecord &record, const Scan &current)
{
    const auto adapterGuid = parseBracedGuid(record.adapterGuid);
    if (!adapterGuid)
        raiseStage("adapter-guid");
    if (!current.located().ready) {
        bool restartNeeded = false;
        const auto enabled = execute_on_first_adapter(
            m_context, nullptr, &*adapterGuid,
            [](DeviceContext &context, DeviceSet set, const DeviceRef &device, bool *restart) {
                return change_device_state(context, set, device, true, restart);
            },
            &restartNeeded);
        if (enabled != 0 || restartNeeded)
            raiseDeviceStage(m_context.devices, "enable-owned-adapter", enabled);
    }
    for (int check = 1;; ++check) {
        const Scan now = scan(record);
        if (now.adapterClass() != OwnedAdapterClass::Owned)
            raiseStage("owned-device-settle");
        if (now.located().ready)
            return;
        if (check >= settleChecks)
            raiseStage("owned-driver-ready");
        if (m_context.sleep)
            m_context.sleep(settleDelay);
    }
}

void OwnedAdapterOperations::removeOwnedAdapter(const std::optional<WideText> &expectedGuid,
                                                const std::optional<WideText> &leaseId)
{
    const OwnerRecord record = readOwnerRecord(m_context.ownerRecords);
    const Scan current = scan(record);
    if (leaseId) {
        if (record.phase == OwnerPhase::None) {
            if (leaseLeavesNoTrace(*leaseId, current.entries))
                return;
            raiseStage("remove-lease-marker-still-present");
        }
        if (record.leaseId != *leaseId)
            raiseStage("remove-stale-lease");
    }
    if (current.adapterClass() == OwnedAdapterClass::Mismatch)
        raiseStage("remove-owner-mismatch");
    if (expectedGuid) {
        if (!isBracedGuid(*expectedGuid))
            raiseStage("remove-expected-guid");
        if (record.phase == OwnerPhase::None) {
            for (const auto &entry : current.entries) {
                if (equalIgnoringCase(entry.adapterGuid, *expectedGuid))
                    raiseStage("unowned-device-still-present");
            }
        } else if (record.phase != OwnerPhase::Owned || !equalIgnoringCase(record.adapterGuid, *expectedGuid)) {
            raiseStage("remove-expected-owner");
        }
    }
    if (current.adapterClass() == OwnedAdapterClass::PendingDevice
        || current.adapterClass() == OwnedAdapterClass::Owned) {
        removeLocatedDevice(record, current);
        waitUntilGone(current.located());
    }
    clearOwnerRecord(m_context.ownerRecords);
}

void OwnedAdapterOperations::removeLocatedDevice(const OwnerRecord &record, const Scan &current)
{
    const AdapterEntry &device = current.located();
    if (isBracedGuid(device.adapterGuid)) {
        const auto adapterGuid = parseBracedGuid(device.adapterGuid);
        if (!adapterGuid)
            raiseStage("adapter-guid");
        bool restartNeeded = false;
        const auto removed = execute_on_first_adapter(m_context, nullptr, &*adapterGuid, delete_device, &restartNeeded);
        if (removed != 0 || restartNeeded)
            raiseDeviceStage(m_context.devices, "remove-owned-adapter", removed);
        return;
    }
    if (current.adapterClass() != OwnedAdapterClass::PendingDevice)
        raiseStage("pending-removal-owner");
    DeviceLayer &devices = m_context.devices;
    DeviceSet set = 0;
    if (const auto error = devices.createEmptyNetworkSet(set))
        raiseDeviceStage(devices, "remove-pending-set", error);
    ScopedDeviceSet release(devices, set);
    DeviceRef opened;
    if (const auto error = devices.openByInstanceId(set, device.instanceId, opened))
        raiseDeviceStage(devices, "remove-pending-open", error);
    const Scan recheck = scan(record);
    if (recheck.adapterClass() != OwnedAdapterClass::PendingDevice
        || !equalIgnoringCase(recheck.located().instanceId, device.instanceId))
        raiseStage("remove-pending-recheck");
    if (const auto error = devices.removeDevice(opened))
        raiseDeviceStage(devices, "remove-pending-device", error);
}

void OwnedAdapterOperations::waitUntilGone(const AdapterEntry &device)
{
    for (int check = 1;; ++check) {
        const auto entries = scanNetAdapters(m_context.devices);
        bool present = false;
        for (const auto &entry : entries) {
            present = present || equalIgnoringCase(entry.instanceId, device.instanceId)
                      || (!device.adapterGuid.empty() && equalIgnoringCase(entry.adapterGuid, device.adapterGuid));
        }
        if (!present)
            return;
        if (check >= settleChecks)
            raiseStage("removed-device-still-present");
        if (m_context.sleep)
            m_context.sleep(settleDelay);
    }
}

OwnerReport OwnedAdapterOperations::finalReport(OwnedTapOperation operation, const std::optional<WideText> &leaseId)
{
    const OwnerRecord record = readOwnerRecord(m_context.ownerRecords);
    const Scan current = scan(record);
    if (current.adapterClass() == OwnedAdapterClass::Mismatch)
        raiseStage("query-owner-mismatch");
    const bool hasOwner = record.phase != OwnerPhase::None;
    if (operation == OwnedTapOperation::Query && !hasOwner && strayOwnedMarkerPresent(current.entries))
        raiseStage("query-missing-record-marker-still-present");
    if (operation == OwnedTapOperation::RemoveOwnedLease && !hasOwner && leaseId
        && !leaseLeavesNoTrace(*leaseId, current.entries))
        raiseStage("removed-lease-marker-still-present");
    if (hasOwner && !isValidOwnerRecord(record))
        raiseStage("query-invalid-lease");
    if (!record.adapterGuid.empty() && !isBracedGuid(record.adapterGuid))
        raiseStage("query-invalid-guid");
    return {hasOwner,
            current.adapterClass() == OwnedAdapterClass::Owned && current.located().ready,
            record.leaseId,
            record.adapterGuid,
            record.phase == OwnerPhase::Owned ? LinuxLinkDeviceLayer::linkNameOf(record.instanceId) : std::string()};
}

} // namespace corvel::ownedtap
