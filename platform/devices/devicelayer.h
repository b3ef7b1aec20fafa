#pragma once

#include "platform/faults/failure.h"
#include "platform/faults/systemerrors.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvel::platform {

// Value and property types, numbered as the target stores them.
namespace device_type {
constexpr std::uint32_t RegistryString = 1;
constexpr std::uint32_t RegistryExpandString = 2;
constexpr std::uint32_t RegistryMultiString = 7;
constexpr std::uint32_t PropertyString = 0x12;
} // namespace device_type

// Status and install flags the tool looks at.
constexpr std::uint32_t deviceDriverLoaded = 0x2;
constexpr std::uint32_t installNeedsRestart = 0x80;
constexpr std::uint32_t installNeedsReboot = 0x100;

// The answer of a call the kernel refused: lastFailure() names the call and
// its errno. No other answer of the layer has this number, so an errno never
// reads as one of the layer's own answers.
inline constexpr std::uint32_t kernelRefused = 0xFFFFFFFF;

enum class DeviceProperty { FriendlyName, HardwareIds, Driver };

using DeviceSet = std::uint64_t;

// A device inside one device set.
struct DeviceRef
{
    DeviceSet set = 0;
    std::size_t index = 0;
};

// An open driver key of one device.
struct DriverKey
{
    std::uint64_t handle = 0;
};

// The network-class devices as the owned TAP tool needs them: listing with
// the facts ownership depends on, creation, driver installation, state changes
// and removal. Texts are UTF-16LE bytes, as the target stores them.
class DeviceLayer
{
public:
    virtual ~DeviceLayer() = default;

    // Every network-class device, or the present ones only; an empty machine
    // name is the local machine.
    virtual std::uint32_t openNetworkDevices(bool presentOnly, const std::u16string &machine, DeviceSet &set) = 0;
    virtual std::uint32_t createEmptyNetworkSet(DeviceSet &set) = 0;
    virtual void releaseSet(DeviceSet set) = 0;
    // NoMoreItems past the last device.
    virtual std::uint32_t deviceAt(DeviceSet set, std::size_t index, DeviceRef &device) = 0;

    // InsufficientBuffer when the id and its NUL do not fit in capacity characters.
    virtual std::uint32_t instanceId(const DeviceRef &device, std::size_t capacity, std::u16string &id) = 0;
    // The size in bytes; 0 when the device does not have the property.
    virtual std::uint32_t propertySize(const DeviceRef &device, DeviceProperty property, std::size_t &size) = 0;
    virtual std::uint32_t readProperty(const DeviceRef &device, DeviceProperty property, std::size_t capacity,
                                       std::vector<std::uint8_t> &data) = 0;
    virtual std::uint32_t setProperty(const DeviceRef &device, DeviceProperty property,
                                      const std::vector<std::uint8_t> &data) = 0;
    // The system's own lease-marker property. InsufficientBuffer with the
    // required size when the value does not fit in capacity bytes.
    virtual std::uint32_t readLeaseMarker(const DeviceRef &device, std::size_t capacity, std::uint32_t &type,
                                          std::vector<std::uint8_t> &data, std::size_t &requiredSize) = 0;
    virtual std::uint32_t setLeaseMarker(const DeviceRef &device, std::uint32_t type,
                                         const std::vector<std::uint8_t> &data) = 0;

    virtual std::uint32_t openDriverKey(const DeviceRef &device, DriverKey &key) = 0;
    virtual std::uint32_t queryDriverValue(const DriverKey &key, const std::string &name, std::uint32_t &type,
                                           std::size_t &size) = 0;
    // MoreData when the value is larger than capacity bytes.
    virtual std::uint32_t readDriverValue(const DriverKey &key, const std::string &name, std::size_t capacity,
                                          std::uint32_t &type, std::vector<std::uint8_t> &data) = 0;
    virtual void closeDriverKey(const DriverKey &key) = 0;

    virtual std::uint32_t nodeStatus(const DeviceRef &device, std::uint32_t &status, std::uint32_t &problem) = 0;
    virtual std::uint32_t networkClassName(std::u16string &name) = 0;

    // A new element with a generated instance id, known only to its set until registered.
    virtual std::uint32_t createElement(DeviceSet set, const std::u16string &description, DeviceRef &device) = 0;
    virtual std::uint32_t registerDevice(const DeviceRef &device) = 0;
    virtual std::uint32_t installBestDriver(const DeviceRef &device, bool &restartNeeded) = 0;
    virtual std::uint32_t openByInstanceId(DeviceSet set, const std::u16string &instanceId, DeviceRef &device) = 0;
    virtual std::uint32_t removeDevice(const DeviceRef &device) = 0;
    virtual std::uint32_t changeState(const DeviceRef &device, bool enable) = 0;
    virtual std::uint32_t installFlags(const DeviceRef &device, std::uint32_t &flags) = 0;

    // The kernel's refusal behind the last kernelRefused answer.
    virtual std::optional<Failure> lastFailure() const = 0;
};

// Releases a device set on every path out of a scope.
class ScopedDeviceSet
{
public:
    ScopedDeviceSet(DeviceLayer &layer, DeviceSet set)
        : m_layer(layer)
        , m_set(set)
    {
    }
    ~ScopedDeviceSet() { m_layer.releaseSet(m_set); }
    ScopedDeviceSet(const ScopedDeviceSet &) = delete;
    ScopedDeviceSet &operator=(const ScopedDeviceSet &) = delete;

private:
    DeviceLayer &m_layer;
    DeviceSet m_set;
};

} // namespace corvel::platform
