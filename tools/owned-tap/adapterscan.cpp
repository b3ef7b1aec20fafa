#include "tools/owned-tap/adapterscan.h"

#include "tools/owned-tap/guid.h"
#include "tools/owned-tap/stageerror.h"

namespace corvel::ownedtap {

using namespace corvel::platform;

namespace {

constexpr std::size_t smallValueBytes = 256;
constexpr std::size_t leaseMarkerCapacity = 254;

WideText readLeaseMarker(DeviceLayer &devices, const DeviceRef &device)
{
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    std::size_t required = 0;
    if (devices.readLeaseMarker(device, leaseMarkerCapacity, type, data, required) != 0
        || type != device_type::PropertyString || required >= smallValueBytes)
        return {};
    // The zero-filled buffer of the target ends the text at the data's end.
    return firstString(fromUtf16Bytes(data));
}

WideText readAdapterGuid(DeviceLayer &devices, const DeviceRef &device)
{
    DriverKey key;
    if (devices.openDriverKey(device, key) != 0)
        return {};
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    const bool usable = devices.readDriverValue(key, "NetCfgInstanceId", smallValueBytes, type, data) == 0
                        && type == device_type::RegistryString && data.size() < smallValueBytes;
    devices.closeDriverKey(key);
    return usable ? firstString(fromUtf16Bytes(data)) : WideText();
}

bool isReady(DeviceLayer &devices, const DeviceRef &device, const WideText &adapterGuid)
{
    if (!isBracedGuid(adapterGuid))
        return false;
    if (firstString(readDeviceRegistryProperty(devices, device, DeviceProperty::Driver)).empty())
        return false;
    std::uint32_t status = 0;
    std::uint32_t problem = 0;
    return devices.nodeStatus(device, status, problem) == 0 && (status & deviceDriverLoaded) && problem == 0;
}

} // namespace

WideText readDeviceRegistryProperty(DeviceLayer &devices, const DeviceRef &device, DeviceProperty property)
{
    std::size_t size = 0;
    // A failed size query reports no property, as the target does.
    if (devices.propertySize(device, property, size) != 0 || size == 0)
        return {};
    if (size > maxDevicePropertyBytes)
        raiseStage("device-property-size");
    std::vector<std::uint8_t> data;
    if (const auto error = devices.readProperty(device, property, size, data))
        raiseDeviceStage(devices, "device-property", error);
    data.resize(size, 0);
    WideText characters = fromUtf16Bytes(data);
    characters.resize(size / 2 + 2, u'\0');
    return characters;
}

std::vector<AdapterEntry> scanNetAdapters(DeviceLayer &devices)
{
    DeviceSet set = 0;
    if (const auto error = devices.openNetworkDevices(false, {}, set))
        raiseDeviceStage(devices, "enumerate-adapters", error);
    ScopedDeviceSet release(devices, set);

    std::vector<AdapterEntry> entries;
    for (std::size_t index = 0;; ++index) {
        DeviceRef device;
        if (const auto error = devices.deviceAt(set, index, device)) {
            if (error == system_error::NoMoreItems)
                break;
            raiseDeviceStage(devices, "enumerate-next", error);
        }
        AdapterEntry entry;
        if (const auto error = devices.instanceId(device, instanceIdCapacity, entry.instanceId))
            raiseDeviceStage(devices, "device-instance", error);
        entry.friendlyName = firstString(readDeviceRegistryProperty(devices, device, DeviceProperty::FriendlyName));
        entry.leaseMarker = readLeaseMarker(devices, device);
        entry.hardwareIds = splitMultiString(readDeviceRegistryProperty(devices, device, DeviceProperty::HardwareIds));
        entry.adapterGuid = readAdapterGuid(devices, device);
        entry.ready = isReady(devices, device, entry.adapterGuid);
        entries.push_back(std::move(entry));
        if (entries.size() > maxAdapterEntries)
            raiseStage("adapter-count");
    }
    return entries;
}

} // namespace corvel::ownedtap
