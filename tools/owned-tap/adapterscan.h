#pragma once

#include "platform/devices/devicelayer.h"
#include "tools/owned-tap/widetext.h"

#include <vector>

namespace corvel::ownedtap {

// One network-class device with the facts ownership depends on.
struct AdapterEntry
{
    WideText instanceId;
    WideText adapterGuid;
    WideText friendlyName;
    std::vector<WideText> hardwareIds;
    bool ready = false;
    WideText leaseMarker;
};

inline constexpr std::size_t maxAdapterEntries = 4096;
inline constexpr std::size_t maxDevicePropertyBytes = 1048576;
inline constexpr std::size_t instanceIdCapacity = 200;

// Every network-class device, present or not, in enumeration order.
std::vector<AdapterEntry> scanNetAdapters(platform::DeviceLayer &devices);
// The property's characters, always followed by at least two NULs.
WideText readDeviceRegistryProperty(platform::DeviceLayer &devices, const platform::DeviceRef &device,
                                    platform::DeviceProperty property);

} // namespace corvel::ownedtap
