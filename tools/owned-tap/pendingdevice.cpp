/*
 * Carries a registered but unfinished device further: one method installs its driver, the other
 * sets its friendly name again. Both scan the adapters anew, locate the device by the record and
 * raise unless it is still classed as PendingDevice, so neither changes a device on the strength
 * of an older scan.
 */
#include "tools/owned-tap/pendingdevice.h"

#include "tools/owned-tap/adapterclassification.h"
#include "tools/owned-tap/stageerror.h"

namespace corvel::ownedtap {

using namespace corvel::platform;

void installPendingDevice(DeviceContext &context, const OwnerRecord &record, const AdapterEntry &pending)
{
    DeviceLayer &devices = context.devices;
    DeviceSet set = 0;
    if (const auto error = devices.createEmptyNetworkSet(set))
        raiseDeviceStage(devices, "pending-device-set", error);
    ScopedDeviceSet release(devices, set);
    DeviceRef device;
    if (const auto error = devices.openByInstanceId(set, pending.instanceId, device))
        raiseDeviceStage(devices, "pending-device-open", error);

    // The scan follows the opening, and the instance ID has to match as well as the class: the
    // record could by now lead to another pending device than the one opened above.
    const auto entries = scanNetAdapters(devices);
    const auto located = locateOwnedAdapter(record, entries);
    if (located.adapterClass != OwnedAdapterClass::PendingDevice
        || !equalIgnoringCase(entries[located.index].instanceId, pending.instanceId))
        raiseStage("pending-device-recheck");

    // A wanted restart counts as a failure even when the install itself worked, so this stage can
    // be raised with error 0.
    bool restartNeeded = false;
    if (const auto error = devices.installBestDriver(device, restartNeeded); error != 0 || restartNeeded)
        raiseDeviceStage(devices, "pending-device-driver", error);
}

void restorePendingName(DeviceContext &context, const OwnerRecord &record)
{
    DeviceLayer &devices = context.devices;
    const auto entries = scanNetAdapters(devices);
    const auto located = locateOwnedAdapter(record, entries);
    if (located.adapterClass != OwnedAdapterClass::PendingDevice)
        raiseStage("pending-name-identity");

    DeviceSet set = 0;
    if (const auto error = devices.createEmptyNetworkSet(set))
        raiseDeviceStage(devices, "pending-name-set", error);
    ScopedDeviceSet release(devices, set);
    DeviceRef device;
    if (const auto error = devices.openByInstanceId(set, entries[located.index].instanceId, device))
        raiseDeviceStage(devices, "pending-name-restore", error);
    // The true asks for an ending NUL after the UTF-16 bytes.
    if (const auto error = devices.setProperty(device, DeviceProperty::FriendlyName,
                                               toUtf16Bytes(ownedAdapterName(record.leaseId), true)))
        raiseDeviceStage(devices, "pending-name-restore", error);
}

} // namespace corvel::ownedtap
