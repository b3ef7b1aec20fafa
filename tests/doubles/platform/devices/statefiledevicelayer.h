#pragma once

#include "platform/devices/devicelayer.h"
#include "tests/doubles/platform/faults/failureschedule.h"

#include <filesystem>
#include <map>
#include <optional>

namespace corvel::platform {

struct TypedBytes
{
    std::uint32_t type = 0;
    std::vector<std::uint8_t> bytes;
};

// One device as the in-memory layer keeps it.
struct FakeDevice
{
    std::u16string instanceId;
    bool present = true;
    bool enabled = true;
    bool driverKeyOpens = true;
    std::map<DeviceProperty, TypedBytes> properties;
    std::optional<TypedBytes> leaseMarker;
    std::map<std::string, TypedBytes> driverValues;
    // Driver-key values that answer "not found" for this many more queries.
    std::map<std::string, int> hiddenForQueries;
    std::uint32_t status = deviceDriverLoaded;
    std::uint32_t problem = 0;
    std::uint32_t installFlags = 0;
    bool removed = false;
};

// What installing the best driver does to a device.
struct DriverInstallOutcome
{
    bool restartNeeded = false;
    // "NetCfgInstanceId" the driver gives the device: this value, else a fresh
    // braced GUID, or nothing at all.
    bool givesAdapterGuid = true;
    std::optional<TypedBytes> adapterGuid;
    int guidHiddenForQueries = 0;
};

// The device layer as an in-memory set of devices kept in a state file, so
// separate runs of the tool see the same devices. Every operation can be made
// to fail at any occurrence, as the kernel refusing it with a chosen errno.
class StateFileDeviceLayer : public DeviceLayer
{
public:
    // An empty path keeps the devices in memory only.
    explicit StateFileDeviceLayer(std::filesystem::path stateFile = {});

    FailureSchedule &failures() { return m_failures; }
    void addDevice(const FakeDevice &device);
    void addDevices(const std::vector<FakeDevice> &devices);
    std::vector<FakeDevice> devices() const;
    FakeDevice *findDevice(const std::u16string &instanceId);
    void setNextGeneratedInstanceId(const std::u16string &instanceId) { m_nextGeneratedId = instanceId; }
    void setDriverInstallOutcome(const DriverInstallOutcome &outcome) { m_installOutcome = outcome; }
    std::size_t openSets() const { return m_sets.size(); }
    bool save() const;

    static std::vector<std::uint8_t> text(const std::u16string &value, bool withTerminator = true);
    static std::vector<std::uint8_t> multiText(const std::vector<std::u16string> &values);

    std::uint32_t openNetworkDevices(bool presentOnly, const std::u16string &machine, DeviceSet &set) override;
    std::uint32_t createEmptyNetworkSet(DeviceSet &set) override;
    void releaseSet(DeviceSet set) override;
    std::uint32_t deviceAt(DeviceSet set, std::size_t index, DeviceRef &device) override;
    std::uint32_t instanceId(const DeviceRef &device, std::size_t capacity, std::u16string &id) override;
    std::uint32_t propertySize(const DeviceRef &device, DeviceProperty property, std::size_t &size) override;
    std::uint32_t readProperty(const DeviceRef &device, DeviceProperty property, std::size_t capacity,
                               std::vector<std::uint8_t> &data) override;
    std::uint32_t setProperty(const DeviceRef &device, DeviceProperty property,
                              const std::vector<std::uint8_t> &data) override;
    std::uint32_t readLeaseMarker(const DeviceRef &device, std::size_t capacity, std::uint32_t &type,
                                  std::vector<std::uint8_t> &data, std::size_t &requiredSize) override;
    std::uint32_t setLeaseMarker(const DeviceRef &device, std::uint32_t type,
                                 const std::vector<std::uint8_t> &data) override;
    std::uint32_t openDriverKey(const DeviceRef &device, DriverKey &key) override;
    std::uint32_t queryDriverValue(const DriverKey &key, const std::string &name, std::uint32_t &type,
                                   std::size_t &size) override;
    std::uint32_t readDriverValue(const DriverKey &key, const std::string &name, std::size_t capacity,
                                  std::uint32_t &type, std::vector<std::uint8_t> &data) override;
    void closeDriverKey(const DriverKey &key) override;
    std::uint32_t nodeStatus(const DeviceRef &device, std::uint32_t &status, std::uint32_t &problem) override;
    std::uint32_t networkClassName(std::u16string &name) override;
    std::uint32_t createElement(DeviceSet set, const std::u16string &description, DeviceRef &device) override;
    std::uint32_t registerDevice(const DeviceRef &device) override;
    std::uint32_t installBestDriver(const DeviceRef &device, bool &restartNeeded) override;
    std::uint32_t openByInstanceId(DeviceSet set, const std::u16string &instanceId, DeviceRef &device) override;
    std::uint32_t removeDevice(const DeviceRef &device) override;
    std::uint32_t changeState(const DeviceRef &device, bool enable) override;
    std::uint32_t installFlags(const DeviceRef &device, std::uint32_t &flags) override;
    std::optional<Failure> lastFailure() const override { return m_lastFailure; }

private:
    struct Member
    {
        std::shared_ptr<FakeDevice> device;
        bool registered = true;
    };
    static std::uint32_t fail(std::uint32_t error) { return error; }
    // A scheduled failure is the kernel refusing the operation with that errno.
    std::uint32_t check(const char *operation);
    Member *member(const DeviceRef &device);
    std::shared_ptr<FakeDevice> registeredDevice(const std::u16string &instanceId) const;
    std::u16string generateInstanceId();
    bool stillHidden(FakeDevice &device, const std::string &name);
    std::uint32_t findDriverValue(const DriverKey &key, const std::string &name, const TypedBytes *&value);
    void load();
    void persist();

    std::filesystem::path m_stateFile;
    FailureSchedule m_failures;
    std::vector<std::shared_ptr<FakeDevice>> m_devices;
    std::map<DeviceSet, std::vector<Member>> m_sets;
    std::map<std::uint64_t, std::shared_ptr<FakeDevice>> m_keys;
    DeviceSet m_nextSet = 1;
    std::uint64_t m_nextKey = 1;
    std::uint32_t m_installs = 0;
    std::optional<std::u16string> m_nextGeneratedId;
    DriverInstallOutcome m_installOutcome;
    std::optional<Failure> m_lastFailure;
};

} // namespace corvel::platform
