/*
 * Presents the network links of a Linux namespace as devices in the Windows style, with device
 * sets, instance ids, properties and driver keys. A set holds listed links and unregistered
 * elements kept in memory: createElement reserves an id, setProperty and setLeaseMarker fill the
 * element, registerDevice makes the TUN link and installBestDriver gives it its adapter GUID. What
 * has to last is stored on the link itself, in its name, alias and alternative names. A registered
 * link is changed only after ownedLink has reread it and found it to be an owned one.
 */
#include "platform/devices/linuxlinkdevicelayer.h"

#include "platform/linkguid/linkguid.h"

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace corvel::platform {

namespace {

// The prefixes share one four-digit number: the device ROOT\NET\0007 is the link kytap0007, which
// is called kynew0007 while it is being made.
constexpr char ownedLinkPrefix[] = "kytap";
constexpr char newLinkPrefix[] = "kynew";
constexpr char instancePrefix[] = "ROOT\\NET\\";
constexpr char otherInstancePrefix[] = "LINUX\\NET\\";
constexpr char leasePrefix[] = "kylease-";
constexpr char tapHardwareId[] = "root\\tap0901";
constexpr char netClassDriver[] = "{4d36e972-e325-11ce-bfc1-08002be10318}\\";
constexpr char netCfgInstanceId[] = "NetCfgInstanceId";
// The device is disabled: the problem number of a device that is down.
constexpr std::uint32_t problemDisabled = 22;
// The kernel's limit for an alternative name, which is 128 bytes with the closing null.
constexpr std::size_t maxAlternativeName = 127;

// Each char becomes one UTF-16 unit with no decoding, which matches the plain ASCII that narrowed
// lets through.
std::u16string widened(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

// Only plain ASCII goes onto a link: false for anything else.
bool narrowed(std::u16string_view text, std::string &out)
{
    out.clear();
    for (char16_t c : text) {
        // A null ends the text, so what follows a terminator is ignored. Accepted characters run
        // from 0x20 (space) to 0x7e; on false, out holds just the part before the refused one and
        // is not to be used.
        if (c == 0)
            break;
        if (c < 0x20 || c >= 0x7f)
            return false;
        out.push_back(char(c));
    }
    return true;
}

// Gives little-endian UTF-16 with a closing null, the form of the string values handed out here:
// "Net" becomes the 8 bytes 4e 00 65 00 74 00 00 00.
std::vector<std::uint8_t> utf16Bytes(std::u16string_view text)
{
    std::vector<std::uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(std::uint8_t(c & 0xff));
        bytes.push_back(std::uint8_t(c >> 8));
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

// Joins null-terminated strings and closes the list with one more null: the single entry "ab"
// takes 6 bytes and the end 2, so 8 together. An empty list gives the closing null alone.
std::vector<std::uint8_t> multiStringBytes(const std::vector<std::u16string> &texts)
{
    std::vector<std::uint8_t> data;
    for (const auto &text : texts) {
        const auto bytes = utf16Bytes(text);
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    data.insert(data.end(), {0, 0});
    return data;
}

std::u16string fromUtf16Bytes(const std::vector<std::uint8_t> &bytes)
{
    std::u16string text;
    // The text ends at the first null or at the end of the data, so a missing terminator is
    // accepted; an odd last byte is left out.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t c = char16_t(bytes[i] | (bytes[i + 1] << 8));
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

bool equalIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    // Folds A to Z and leaves other characters as they are, so the result does not depend on the
    // locale.
    auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; };
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of the text, so a text shorter than the prefix compares unequal
    // instead of reading past its end.
    return text.substr(0, prefix.size()) == prefix;
}

// The four digits of "kytapNNNN", else empty.
std::string ownedLinkNumber(const std::string &name)
{
    const std::string_view prefix = ownedLinkPrefix;
    // The exact length matters: kytap0007 gives 0007, while kytap7 and kytap00071 give empty text
    // and so do not count as owned names.
    if (name.size() != prefix.size() + 4 || !startsWith(name, prefix))
        return {};
    const std::string digits = name.substr(prefix.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ? digits
                                                                                                 : std::string();
}

bool isTunLink(const LinkFacts &link)
{
    return link.kind == "tun";
}

// Links this layer made and may change: TUN links under an owned-adapter name.
bool isOwnedLink(const LinkFacts &link)
{
    return isTunLink(link) && !ownedLinkNumber(link.name).empty();
}

std::u16string instanceIdOf(const LinkFacts &link)
{
    // The name alone decides the form: kytap0007 becomes ROOT\NET\0007 and eth0 becomes
    // LINUX\NET\eth0. The first form does not prove ownership, since isOwnedLink asks for the TUN
    // kind as well.
    const std::string number = ownedLinkNumber(link.name);
    return widened(number.empty() ? otherInstancePrefix + link.name : instancePrefix + number);
}

std::vector<std::u16string> hardwareIdsOf(const LinkFacts &link)
{
    // A TUN link reports the same id that registerDevice asks for, so a link made here reads back
    // as the device that was requested. A veth link reports linux\veth, and a link without a kind
    // linux\net.
    if (isTunLink(link))
        return {widened(tapHardwareId)};
    return {widened("linux\\" + (link.kind.empty() ? std::string("net") : link.kind))};
}

std::optional<std::string> leaseMarkerOf(const LinkFacts &link)
{
    // The first name with the lease prefix counts, and the marker is what follows the prefix.
    for (const auto &name : link.alternativeNames) {
        if (startsWith(name, leasePrefix))
            return name.substr(std::strlen(leasePrefix));
    }
    return std::nullopt;
}

std::string derivedGuidText(const std::string &linkName)
{
    return bracedGuidText(guidForLinkName(linkName));
}

// An owned link has its adapter GUID once its driver counts as installed;
// every other link always has the one derived from its name.
std::string adapterGuidOf(const LinkFacts &link)
{
    const std::string derived = derivedGuidText(link.name);
    if (!isOwnedLink(link))
        return derived;
    const auto &names = link.alternativeNames;
    return std::find(names.begin(), names.end(), derived) != names.end() ? derived : std::string();
}

// Makes a persistent TUN link of this name in the thread's namespace.
Status makePersistentTun(const std::string &name)
{
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return Failure::system("open /dev/net/tun", errno);
    ifreq request{};
    // IFF_NO_PI leaves out the packet information header in front of each packet.
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::snprintf(request.ifr_name, IFNAMSIZ, "%s", name.c_str());
    // A TUN link normally goes away with the file that made it, so TUNSETPERSIST has to succeed
    // before the close; if it fails, the close takes the new link down again. The errno is stored
    // first because close may change it.
    Status made;
    if (::ioctl(fd, TUNSETIFF, &request) != 0)
        made = Failure::system("TUNSETIFF", errno);
    else if (::ioctl(fd, TUNSETPERSIST, 1) != 0)
        made = Failure::system("TUNSETPERSIST", errno);
    ::close(fd);
    return made;
}

} // namespace

LinuxLinkDeviceLayer::LinuxLinkDeviceLayer() = default;

std::string LinuxLinkDeviceLayer::linkNameOf(const std::u16string &instanceId)
{
    std::string text;
    const std::string_view prefix = instancePrefix;
    // The prefix has 9 characters, so the id must have 13: ROOT\NET\0007 gives kytap0007. Letter
    // case counts here, and an id such as LINUX\NET\eth0 gives empty text.
    if (!narrowed(instanceId, text) || text.size() != prefix.size() + 4 || !startsWith(text, prefix))
        return {};
    return ownedLinkPrefix + text.substr(prefix.size());
}

LinuxLinkDeviceLayer::Member *LinuxLinkDeviceLayer::member(const DeviceRef &device)
{
    // The pointer leads into the set's own member list, so it must not be kept once a member is
    // added to that set or the set is released; a DeviceRef holds an index and survives growth. A
    // removed member keeps its place but answers null.
    const auto set = m_sets.find(device.set);
    if (set == m_sets.end() || device.index >= set->second.size() || set->second[device.index].removed)
        return nullptr;
    return &set->second[device.index];
}

std::uint32_t LinuxLinkDeviceLayer::fail(const Failure &failure)
{
    // Refusals by the kernel reach the caller as the single code kernelRefused; the request and
    // the errno behind it are kept in m_lastFailure.
    m_lastFailure = failure;
    return kernelRefused;
}

std::uint32_t LinuxLinkDeviceLayer::refresh(Member &member)
{
    // The lookup goes by index, which a rename does not change. A link that is gone marks the
    // member as removed, so later calls of member answer null; after other failures the member
    // keeps its old facts.
    Result<LinkFacts> facts = m_netlink.link(member.link.index);
    if (!facts) {
        if (facts.failure().is(ENODEV)) {
            member.removed = true;
            return fail(system_error::NoSuchDeviceInstance);
        }
        return fail(facts.failure());
    }
    member.link = std::move(facts).value();
    return 0;
}

std::uint32_t LinuxLinkDeviceLayer::ownedLink(const DeviceRef &device, Member *&found)
{
    // The facts are read anew before the ownership check, since another program may have renamed
    // or deleted the link after it was listed. found can be set even when an error comes back, so
    // callers look at the result first.
    found = member(device);
    if (!found || !found->registered)
        return fail(system_error::NoSuchDeviceInstance);
    if (const auto error = refresh(*found))
        return error;
    // Links this layer did not make are never changed.
    return isOwnedLink(found->link) ? 0 : fail(system_error::AccessDenied);
}

std::uint32_t LinuxLinkDeviceLayer::listLinks(std::vector<LinkFacts> &links)
{
    Result<std::vector<LinkFacts>> listed = m_netlink.links();
    if (!listed)
        return fail(listed.failure());
    links = std::move(listed).value();
    return 0;
}

std::uint32_t LinuxLinkDeviceLayer::openNetworkDevices(bool, const std::u16string &machine, DeviceSet &set)
{
    if (!machine.empty())
        return fail(system_error::InvalidComputerName);
    std::vector<LinkFacts> links;
    if (const auto error = listLinks(links))
        return error;
    // Every link is present: a link that is gone is not listed at all.
    std::vector<Member> members;
    // Listed links enter as registered members, so their ids and properties are worked out from
    // the link's facts and the element fields stay empty.
    for (auto &link : links)
        members.push_back({true, false, std::move(link), {}, {}, {}, {}});
    // The handle is taken only after the listing worked, so a failure leaves both the caller's set
    // and m_sets as they were.
    set = m_nextSet++;
    m_sets[set] = std::move(members);
    return 0;
}

std::uint32_t LinuxLinkDeviceLayer::createEmptyNetworkSet(DeviceSet &set)
{
    set = m_nextSet++;
    m_sets[set] = {};
    return 0;
}

void LinuxLinkDeviceLayer::releaseSet(DeviceSet set)
{
    m_sets.erase(set);
    // Driver keys name their device by set and index, so the keys of this set go with it; using
    // one later answers InvalidHandle.
    std::erase_if(m_keys, [set](const auto &key) { return key.second.set == set; });
}

std::uint32_t LinuxLinkDeviceLayer::deviceAt(DeviceSet set, std::size_t index, DeviceRef &device)
{
    const auto found = m_sets.find(set);
    if (found == m_sets.end())
        return fail(system_error::InvalidHandle);
    // Removed members still count, because removal marks a member and does not erase it. This
    // keeps the indices steady for a caller that removes devices while walking the set.
    if (index >= found->second.size())
        return fail(system_error::NoMoreItems);
    device = {set, index};
    return 0;
}

std::uint32_t LinuxLinkDeviceLayer::instanceId(const DeviceRef &device, std::size_t capacity, std::u16string &id)
{
    const Member *found = member(device);
    if (!found)
        return fail(system_error::NoSuchDeviceInstance);
    const std::u16string value = found->registered ? instanceIdOf(found->link) : found->instanceId;
    // The capacity is counted in characters and includes the closing null: ROOT\NET\0007 has 13
    // characters and needs 14.
    if (value.size() + 1 > capacity)
        return fail(system_error::InsufficientBuffer);
    id = value;
    return 0;
}

std::uint32_t LinuxLinkDeviceLayer::propertyBytes(const Member &member, DeviceProperty property,
                                                  std::vector<std::uint8_t> &data)
{
    // Data left empty means that the device lacks the property, which is no error here:
    // propertySize then answers 0 and readProperty fails with InvalidData. An unregistered element
    // has no Driver, as there is no link behind it yet.
    data.clear();
    if (!member.registered) {
        if (property == DeviceProperty::FriendlyName && !member.friendlyName.empty())
            data = utf16Bytes(member.friendlyName);
        else if (property == DeviceProperty::HardwareIds && !member.hardwareIds.empty())
            data = multiStringBytes(member.hardwareIds);
        return 0;
    }
    const LinkFacts &link = member.link;
    switch (property) {
    case DeviceProperty::FriendlyName:
        data = utf16Bytes(widened(link.alias.empty() ? link.name : link.alias));
        break;
    case DeviceProperty::HardwareIds:
        data = multiStringBytes(hardwareIdsOf(link));
        break;
    case DeviceProperty::Driver:
        // A Driver value tells callers that the driver is installed, so it depends on the adapter
        // GUID. Its number is the link's index cut to four digits: index 12 gives 0012.
        if (!adapterGuidOf(link).empty()) {
            char number[16];
            std::snprintf(number, sizeof number, "%04d", link.index % 10000);
            data = utf16Bytes(widened(std::string(netClassDriver) + number));
        }
        break;
    }
    return 0;
}

std::uint32_t LinuxLinkDeviceLayer::propertySize(const DeviceRef &device, DeviceProperty property, std::size_t &size)
{
    const Member *found = member(device);
    if (!found)
        return fail(system_error::NoSuchDeviceInstance);
    std::vector<std::uint8_t> data;
    propertyBytes(*found, property, data);
    size = data.size();
    return 0;
}

std::uint32_t LinuxLinkDeviceLayer::readProperty(const DeviceRef &device, DeviceProperty property,
                                                 std::size_t capacity, std::vector<std::uint8_t> &data)
{
    const Member *found = member(device);
    if (!found)
        return fail(system_error::NoSuchDeviceInstance);
    propertyBytes(*found, property, data);
    if (data.empty())
        return fail(system_error::InvalidData);
    if (data.size() > capacity)
        return fail(system_error::InsufficientBuffer);
    return 0;
}

std::uint32_t LinuxLinkDeviceLayer::setProperty(const DeviceRef &device, DeviceProperty property,
                                                const std::vector<std::uint8_t> &data)
{
    Member *found = member(device);
    if (!found)
        return fail(system_error::NoSuchDeviceInstance);
    if (!found->registered) {
        if (property == DeviceProperty::FriendlyName)
            found->friendlyName = fromUtf16Bytes(data);
        else if (property == DeviceProperty::HardwareIds) {
            found->hardwareIds.clear();
            // Each round reads one null-terminated id and steps over it: "ab" moves at by (2 + 1)
            // * 2 = 6 bytes. The empty string that closes the list ends the loop, and so does the
            // end of the data.
            for (std::size_t at = 0; at + 1 < data.size();) {
                std::vector<std::uint8_t> rest(data.begin() + std::ptrdiff_t(at), data.end());
                const std::u16string id = fromUtf16Bytes(rest);
                if (id.empty())
                    break;
                found->hardwareIds.push_back(id);
                at += (id.size() + 1) * 2;
            }
        } else
            return fail(system_error::NotSupported);
        return 0;
    }
    if (property != DeviceProperty::FriendlyName)
        return fail(system_error::NotSupported);
    if (const auto error = ownedLink(device, found))
        return error;
    std::string alias;
    if (!narrowed(fromUtf16Bytes(data), alias))
        return fail(system_error::InvalidData);
    if (const Status set = m_netlink.setAlias(found->link.index, alias); !set)
        return fail(set.failure());
    // Reads the alias back, so that the next FriendlyName query on this member answers the new
    // one.
    return refresh(*found);
}

std::uint32_t LinuxLinkDeviceLayer::readLeaseMarker(const DeviceRef &device, std::size_t capacity,
                                                    std::uint32_t &type, std::vector<std::uint8_t> &data,
                                                    std::size_t &requiredSize)
{
    const Member *found = member(device);
    if (!found)
        return fail(system_error::NoSuchDeviceInstance);
    // An unregistered element holds its marker in memory. Once the link exists, its alternative
    // names are the only source and the stored field no longer counts.
    std::optional<std::u16string> marker = found->leaseMarker;
    if (found->registered) {
        const auto stored = leaseMarkerOf(found->link);
        marker = stored ? std::optional(widened(*stored)) : std::nullopt;
    }
    if (!marker)
        return fail(system_error::NotFound);
    const auto bytes = utf16Bytes(*marker);
    // Type and size are filled in before the capacity check, so a caller with too small a buffer
    // learns what it needs: the marker "abc" takes 8 bytes.
    type = device_type::PropertyString;
    requiredSize = bytes.size();
    if (bytes.size() > capacity)
        return fail(system_error::InsufficientBuffer);
    data = bytes;
    return 0;
}

std::uint32_t LinuxLinkDeviceLayer::setLeaseMarker(const DeviceRef &device, std::uint32_t type,
                                                   const std::vector<std::uint8_t> &data)
{
    Member *found = member(device);
    if (!found)
        return fail(system_error::NoSuchDeviceInstance);
    // The prefix uses 8 of the 127 characters, which leaves 119 for the marker. The check stands
    // before the split into element and link, because createLink relies on the stored marker
    // having passed it.
    std::string marker;
    // A link name holds no spaces or slashes and is at most 127 characters.
    if (type != device_type::PropertyString || !narrowed(fromUtf16Bytes(data), marker) || marker.empty()
        || marker.find_first_of(" /:") != std::string::npos
        || std::strlen(leasePrefix) + marker.size() > maxAlternativeName)
        return fail(system_error::InvalidData);
    if (!found->registered) {
        found->leaseMarker = widened(marker);
        return 0;
    }
    if (const auto error = ownedLink(device, found))
        return error;
    // Alternative names add up, and leaseMarkerOf takes the first match, so the old lease has to
    // go before the new one is added.
    if (const auto old = leaseMarkerOf(found->link)) {
        if (const Status deleted = m_netlink.deleteAlternativeName(found->link.index, leasePrefix + *old); !deleted)
            return fail(deleted.failure());
    }
    if (const Status added = m_netlink.addAlternativeName(found->link.index, leasePrefix + marker); !added)
        return fail(added.failure());
    return refresh(*found);
}

std::uint32_t LinuxLinkDeviceLayer::openDriverKey(const DeviceRef &device, DriverKey &key)
{
    const Member *found = member(device);
    if (!found)
        return fail(system_error::NoSuchDeviceInstance);
    if (!found->registered)
        return fail(system_error::FileNotFound);
    // The key records the DeviceRef, not a pointer, so it stays usable when the set grows.
    key.handle = m_nextKey++;
    m_keys[key.handle] = device;
    return 0;
}

std::uint32_t LinuxLinkDeviceLayer::queryDriverValue(const DriverKey &key, const std::string &name,
                                                     std::uint32_t &type, std::size_t &size)
{
    std::vector<std::uint8_t> data;
    // With SIZE_MAX as the capacity the read cannot fail for lack of room, and the length of its
    // data is the size asked for.
    if (const auto error = readDriverValue(key, name, SIZE_MAX, type, data))
        return error;
    size = data.size();
    return 0;
}

std::uint32_t LinuxLinkDeviceLayer::readDriverValue(const DriverKey &key, const std::string &name,
                                                    std::size_t capacity, std::uint32_t &type,
                                                    std::vector<std::uint8_t> &data)
{
    const auto found = m_keys.find(key.handle);
    if (found == m_keys.end())
        return fail(system_error::InvalidHandle);
    // A device removed after the key was opened shows up here as KeyDeleted, while a closed or
    // unknown key has already failed with InvalidHandle.
    Member *device = member(found->second);
    if (!device)
        return fail(system_error::KeyDeleted);
    // NetCfgInstanceId is the one value a driver key holds. An owned link that has not had its
    // driver installed lacks it and answers FileNotFound, the same as for an unknown name.
    const std::string guid = name == netCfgInstanceId ? adapterGuidOf(device->link) : std::string();
    if (guid.empty())
        return fail(system_error::FileNotFound);
    type = device_type::RegistryString;
    const auto bytes = utf16Bytes(widened(guid));
    if (bytes.size() > capacity)
        return fail(system_error::MoreData);
    data = bytes;
    return 0;
}

void LinuxLinkDeviceLayer::closeDriverKey(const DriverKey &key)
{
    m_keys.erase(key.handle);
}

std::uint32_t LinuxLinkDeviceLayer::nodeStatus(const DeviceRef &device, std::uint32_t &status, std::uint32_t &problem)
{
    const Member *found = member(device);
    if (!found || !found->registered)
        return fail(system_error::NoSuchDeviceInstance);
    // Answers from the flags of the last reading without asking the kernel again. IFF_UP says that
    // the link was switched on, not that it has a carrier.
    const bool up = found->link.flags & IFF_UP;
    status = up ? deviceDriverLoaded : 0;
    problem = up ? 0 : problemDisabled;
    return 0;
}

std::uint32_t LinuxLinkDeviceLayer::networkClassName(std::u16string &name)
{
    name = u"Net";
    return 0;
}

std::u16string LinuxLinkDeviceLayer::generateInstanceId(const std::vector<LinkFacts> &links) const
{
    // Takes the lowest free number: with a link kytap0000 and an element holding ROOT\NET\0001,
    // the answer is ROOT\NET\0002. The text is empty when 0000 to 9999 are all taken.
    for (int number = 0; number < 10000; ++number) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%s%04d", instancePrefix, number);
        const std::u16string id = widened(buffer);
        const std::string name = linkNameOf(id);
        // Alternative names count too, because the kernel refuses a link name that is already in
        // use as an alternative name.
        const bool linkTaken = std::any_of(links.begin(), links.end(), [&](const LinkFacts &link) {
            return link.name == name || std::find(link.alternativeNames.begin(), link.alternativeNames.end(), name)
                                            != link.alternativeNames.end();
        });
        // Elements awaiting registration do not show among the links, so their ids are looked up
        // in all open sets; otherwise two elements could be given the same id.
        bool elementTaken = false;
        for (const auto &[set, members] : m_sets) {
            elementTaken = elementTaken || std::any_of(members.begin(), members.end(), [&](const Member &member) {
                               return !member.registered && member.instanceId == id;
                           });
        }
        if (!linkTaken && !elementTaken)
            return id;
    }
    return {};
}

std::uint32_t LinuxLinkDeviceLayer::createElement(DeviceSet set, const std::u16string &description,
                                                  DeviceRef &device)
{
    const auto found = m_sets.find(set);
    if (found == m_sets.end())
        return fail(system_error::InvalidHandle);
    std::vector<LinkFacts> links;
    if (const auto error = listLinks(links))
        return error;
    Member element;
    element.registered = false;
    // This reserves the number within this object only; the link itself is made in registerDevice.
    element.instanceId = generateInstanceId(links);
    if (element.instanceId.empty())
        return fail(system_error::NotFound);
    element.friendlyName = description;
    found->second.push_back(std::move(element));
    device = {set, found->second.size() - 1};
    return 0;
}

// The link is made under a passing name and gets its alias and lease before
// it takes its owned name, so an owned name never shows a link without its
// lease; a passing link left by an ended run is replaced.
std::uint32_t LinuxLinkDeviceLayer::createLink(Member &element)
{
    const std::string name = linkNameOf(element.instanceId);
    const std::string passing = newLinkPrefix + name.substr(std::strlen(ownedLinkPrefix));
    // The friendly name becomes the link's alias. It is checked before a link is made, so text
    // outside plain ASCII leaves nothing to undo.
    std::string alias;
    if (name.empty() || !narrowed(element.friendlyName, alias))
        return fail(system_error::InvalidData);
    // The number was free when createElement chose it, but another program may have taken the name
    // since.
    if (if_nametoindex(name.c_str()) != 0)
        return fail(system_error::AlreadyExists);
    if (const unsigned stale = if_nametoindex(passing.c_str())) {
        const Result<LinkFacts> facts = m_netlink.link(int(stale));
        // Best effort: a passing link that stays makes the creation below fail.
        if (facts && isTunLink(*facts))
            static_cast<void>(m_netlink.deleteLink(int(stale)));
    }
    if (const Status made = makePersistentTun(passing); !made)
        return fail(made.failure());
    const int index = int(if_nametoindex(passing.c_str()));
    // named carries the first failure through the steps below, and each step runs only if those
    // before it succeeded. They address the link by index, which stays the same across the rename.
    Status named = index == 0 ? Status(Failure::system("if_nametoindex", ENODEV)) : Status();
    if (named && !alias.empty())
        named = m_netlink.setAlias(index, alias);
    if (named && element.leaseMarker) {
        std::string marker;
        // The result needs no check: setLeaseMarker stored only text that had already passed
        // narrowed.
        narrowed(*element.leaseMarker, marker);
        named = m_netlink.addAlternativeName(index, leasePrefix + marker);
    }
    if (named)
        named = m_netlink.rename(index, name);
    if (!named) {
        // Best effort: the failure to report is the one above.
        if (index != 0)
            static_cast<void>(m_netlink.deleteLink(index));
        return fail(named.failure());
    }
    // The index is enough here, since registerDevice calls refresh next and that reads the other
    // facts by it.
    element.link.index = index;
    return 0;
}

std::uint32_t LinuxLinkDeviceLayer::registerDevice(const DeviceRef &device)
{
    Member *found = member(device);
    if (!found)
        return fail(system_error::NoSuchDeviceInstance);
    if (found->registered)
        return fail(system_error::AlreadyExists);
    // TUN links are the only devices this layer can make.
    const bool tap = std::any_of(found->hardwareIds.begin(), found->hardwareIds.end(),
                                 [](const std::u16string &id) { return equalIgnoringCase(id, widened(tapHardwareId)); });
    if (!tap)
        return fail(system_error::NotSupported);
    if (const auto error = createLink(*found))
        return error;
    // Set as soon as the link exists: from here on the id, the properties and the lease come from
    // the link and not from the element's own fields.
    found->registered = true;
    return refresh(*found);
}

std::uint32_t LinuxLinkDeviceLayer::installBestDriver(const DeviceRef &device, bool &restartNeeded)
{
    Member *found = nullptr;
    if (const auto error = ownedLink(device, found))
        return error;
    restartNeeded = false;
    // A link that already carries its GUID needs nothing more, so a repeated call succeeds without
    // a change.
    if (!adapterGuidOf(found->link).empty())
        return 0;
    // Installing the driver comes down to adding the GUID derived from the link's name as an
    // alternative name. adapterGuidOf looks for exactly this text, and once it is there the Driver
    // property and the NetCfgInstanceId value appear.
    if (const Status added = m_netlink.addAlternativeName(found->link.index, derivedGuidText(found->link.name)); !added)
        return fail(added.failure());
    return refresh(*found);
}

std::uint32_t LinuxLinkDeviceLayer::openByInstanceId(DeviceSet set, const std::u16string &instanceId,
                                                     DeviceRef &device)
{
    const auto found = m_sets.find(set);
    if (found == m_sets.end())
        return fail(system_error::InvalidHandle);
    std::vector<LinkFacts> links;
    if (const auto error = listLinks(links))
        return error;
    for (auto &link : links) {
        // Letter case is ignored, so root\net\0007 finds the link kytap0007.
        if (equalIgnoringCase(instanceIdOf(link), instanceId)) {
            // The link is appended even if the set already has a member for it, so two DeviceRefs
            // can lead to the same link, each with its own copy of the facts.
            found->second.push_back({true, false, std::move(link), {}, {}, {}, {}});
            device = {set, found->second.size() - 1};
            return 0;
        }
    }
    return fail(system_error::NoSuchDeviceInstance);
}

std::uint32_t LinuxLinkDeviceLayer::removeDevice(const DeviceRef &device)
{
    Member *found = nullptr;
    if (const auto error = ownedLink(device, found))
        return error;
    if (const Status deleted = m_netlink.deleteLink(found->link.index); !deleted)
        return fail(deleted.failure());
    // The member is marked and not erased, so the indices of the devices after it stay right.
    found->removed = true;
    return 0;
}

std::uint32_t LinuxLinkDeviceLayer::changeState(const DeviceRef &device, bool enable)
{
    Member *found = nullptr;
    if (const auto error = ownedLink(device, found))
        return error;
    if (const Status set = m_netlink.setUp(found->link.index, enable); !set)
        return fail(set.failure());
    // Reads the flags back, because nodeStatus answers from the member's copy.
    return refresh(*found);
}

std::uint32_t LinuxLinkDeviceLayer::installFlags(const DeviceRef &device, std::uint32_t &flags)
{
    // Readable for a removed device too: its element still holds its parameters.
    const auto set = m_sets.find(device.set);
    if (set == m_sets.end() || device.index >= set->second.size())
        return fail(system_error::NoSuchDeviceInstance);
    flags = 0;
    return 0;
}

} // namespace corvel::platform
