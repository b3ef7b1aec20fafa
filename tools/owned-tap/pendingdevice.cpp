#include "tools/owned-tap/pendingdevice.h"

#include "tools/owned-tap/adapterclassification.h"
#include "tools/owned-tap/stageerror.h"

namespace corvel::ownedtap {

using namespace corvel::platform;

void installPendingDevice(DeviceContext &context, const OwnerRecord &record, const AdapterEntry &pending)
{
    DeviceLayer &devices = context.devices;
    DeviceSet set = 0;
    if (devices.createEmptyNetworkSet(set) != 0)
        raiseStage("pending-device-set");
    ScopedDeviceSet release(devices, set);
    DeviceRef device;
    if (devices.openByInstanceId(set, pending.instanceId, device) != 0)
        raiseStage("pending-device-open");

    const auto entries = scanNetAdapters(devices);
    const auto located = locateOwnedAdapter(record, entries);
    if (located.adapterClass != OwnedAdapterClass::PendingDevice
        || !equalIgnoringCase(entries[located.index].instanceId, pending.instanceId))
        raiseStage("pending-device-recheck");

    bool restartNeeded = false;
    if (devices.installBestDriver(device, restartNeeded) != 0 || restartNeeded)
        raiseStage("pending-device-driver");
}

void restorePendingName(DeviceContext &context, const OwnerRecord &record)
{
    DeviceLayer &devices = context.devices;
    const auto entries = scanNetAdapters(devices);
    const auto located = locateOwnedAdapter(record, entries);
    if (located.adapterClass != OwnedAdapterClass::PendingDevice)
        raiseStage("pending-name-identity");

    DeviceSet set = 0;
    if (devices.createEmptyNetworkSet(set) != 0)
        raiseStage("pending-name-set");
    ScopedDeviceSet release(devices, set);
    DeviceRef device;
    if (devices.openByInstanceId(set, entries[located.index].instanceId, device) != 0
        || devices.setProperty(device, DeviceProperty::FriendlyName,
                               toUtf16Bytes(ownedAdapterName(record.leaseId), true))
               != 0)
        raiseStage("pending-name-restore");
}

} // namespace corvel::ownedtap
