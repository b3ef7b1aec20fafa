#pragma once

#include "tools/owned-tap/devicecontext.h"
#include "tools/owned-tap/guid.h"

#include <optional>

namespace corvel::ownedtap {

inline constexpr int adapterGuidAttempts = 30;
inline constexpr std::chrono::milliseconds adapterGuidRetryDelay{1000};

// Creates, stamps, registers and installs a new adapter; fills the restart
// flag and its adapter GUID. A null description, hardware id or output is a
// missing argument.
std::uint32_t tap_create_adapter(DeviceContext &context, const char16_t *description, const char16_t *hardwareId,
                                 bool *restartNeeded, GuidBytes *adapterGuid);
// The creation hook: marks the new element with the bound record's lease and
// records its instance id before the device is registered.
std::uint32_t stampCreatedDevice(DeviceContext &context, const platform::DeviceRef &device);

std::uint32_t get_net_adapter_guid(DeviceContext &context, const platform::DeviceRef &device, int attempts,
                                   GuidBytes *adapterGuid);
std::uint32_t get_reg_string(platform::DeviceLayer &devices, const platform::DriverKey &key, const std::string &name,
                             WideText *text);

using DeviceOperation = std::function<std::uint32_t(DeviceContext &, platform::DeviceSet, const platform::DeviceRef &,
                                                    bool *restartNeeded)>;
// Runs the operation on the first present network device with the adapter GUID.
std::uint32_t execute_on_first_adapter(DeviceContext &context, const char16_t *machineName,
                                       const GuidBytes *adapterGuid, const DeviceOperation &operation,
                                       bool *restartNeeded);
std::uint32_t delete_device(DeviceContext &context, platform::DeviceSet set, const platform::DeviceRef &device,
                            bool *restartNeeded);
std::uint32_t change_device_state(DeviceContext &context, platform::DeviceSet set, const platform::DeviceRef &device,
                                  bool enable, bool *restartNeeded);
std::uint32_t check_reboot(DeviceContext &context, platform::DeviceSet set, const platform::DeviceRef &device,
                           bool *restartNeeded);

} // namespace corvel::ownedtap
