#pragma once

#include "platform/devices/devicelayer.h"
#include "platform/devices/linknetlink.h"

#include <map>
#include <optional>

namespace corvel::platform {

// The network-class devices as the links of the network namespace the tool
// runs in. An owned adapter is a persistent TUN link named after its
// generated instance id ("ROOT\NET\0003" is the link "kytap0003"); the link
// carries what the scan needs: the friendly name as its alias, the lease
// marker as the alternative name "kylease-<lease>" and, once its driver counts
// as installed, its adapter GUID (the one derived from its name) as a further
// alternative name. Ready is up. Every other link is listed with a hardware id
// of its own kind and is never changed.
class LinuxLinkDeviceLayer : public DeviceLayer
{
public:
    LinuxLinkDeviceLayer();

    static std::string linkNameOf(const std::u16string &instanceId);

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
    // A link of a set, or an element not yet registered as a link.
    struct Member
    {
        bool registered = true;
        bool removed = false;
        LinkFacts link;
        std::u16string instanceId;
        std::u16string friendlyName;
        std::vector<std::u16string> hardwareIds;
        std::optional<std::u16string> leaseMarker;
    };

    // The layer's own refusal, or the kernel's (answered as kernelRefused).
    static std::uint32_t fail(std::uint32_t error) { return error; }
    std::uint32_t fail(const Failure &failure);
    std::uint32_t listLinks(std::vector<LinkFacts> &links);
    Member *member(const DeviceRef &device);
    // A registered owned-adapter link of the set, refreshed from the kernel.
    std::uint32_t ownedLink(const DeviceRef &device, Member *&found);
    std::uint32_t refresh(Member &member);
    std::uint32_t propertyBytes(const Member &member, DeviceProperty property, std::vector<std::uint8_t> &data);
    std::uint32_t createLink(Member &element);
    std::u16string generateInstanceId(const std::vector<LinkFacts> &links) const;

    LinkNetlink m_netlink;
    std::map<DeviceSet, std::vector<Member>> m_sets;
    std::map<std::uint64_t, DeviceRef> m_keys;
    DeviceSet m_nextSet = 1;
    std::uint64_t m_nextKey = 1;
    std::optional<Failure> m_lastFailure;
};

} // namespace corvel::platform
