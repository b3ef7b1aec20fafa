/*
 * Plays the system's device installation calls against a list of fake devices and mirrors that
 * list to a text file, so a later instance can carry on from it. Callers open or create a set,
 * take element references from it and pass these to the property, driver and state calls. Sets,
 * open keys and the device list share the same FakeDevice objects, so a change made through one
 * shows in the others. A call normally asks the failure schedule first, then checks its handles,
 * and saves after a change. Sets and keys live in memory only and are not in the file.
 */
#include "tests/doubles/platform/devices/statefiledevicelayer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace corvel::platform {

namespace {

const char kInstanceIdValueName[] = "NetCfgInstanceId";

// Writes two lowercase digits per byte behind an 'x': the bytes 0x0a 0xff become "x0aff", and no
// bytes become "x".
std::string toHex(const std::vector<std::uint8_t> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2 + 1);
    hex += 'x'; // keeps an empty value one word
    for (auto b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// Reverses toHex and expects its format. Reading starts at 1 to step over the 'x': for "x0aff" the
// pairs begin at 1 and 3, and the loop ends at 5. A lone "x" gives no bytes.
std::vector<std::uint8_t> fromHex(const std::string &hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 1; i + 1 < hex.size(); i += 2)
        bytes.push_back(std::uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::vector<std::uint8_t> asciiBytes(const std::string &text)
{
    return {text.begin(), text.end()};
}

// Folds only the letters A to Z; other characters must match exactly.
bool equalIgnoringCase(const std::u16string &a, const std::u16string &b)
{
    auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; };
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// Puts the low byte first whatever the host's byte order: u"A" becomes 41 00. No terminator is
// added.
std::vector<std::uint8_t> utf16(const std::u16string &value)
{
    std::vector<std::uint8_t> bytes;
    for (char16_t c : value) {
        bytes.push_back(std::uint8_t(c & 0xff));
        bytes.push_back(std::uint8_t(c >> 8));
    }
    return bytes;
}

// Joins byte pairs, low byte first. An odd last byte is dropped, and a terminator in the bytes
// stays in the text as a zero character.
std::u16string fromUtf16(const std::vector<std::uint8_t> &bytes)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(char16_t(bytes[i] | (bytes[i + 1] << 8)));
    return text;
}

} // namespace

StateFileDeviceLayer::StateFileDeviceLayer(std::filesystem::path stateFile)
    : m_stateFile(std::move(stateFile))
{
    // Devices saved by an earlier instance are in the list before the first call.
    load();
}

std::vector<std::uint8_t> StateFileDeviceLayer::text(const std::u16string &value, bool withTerminator)
{
    auto bytes = utf16(value);
    if (withTerminator)
        bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

// Joins the texts in order and closes the list with two more zero bytes. An empty list gives just
// those two.
std::vector<std::uint8_t> StateFileDeviceLayer::multiText(const std::vector<std::u16string> &values)
{
    std::vector<std::uint8_t> bytes;
    for (const auto &value : values) {
        const auto one = text(value);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

// Stores a copy, so later changes to the caller's object have no effect here; findDevice gives
// access to the stored one.
void StateFileDeviceLayer::addDevice(const FakeDevice &device)
{
    m_devices.push_back(std::make_shared<FakeDevice>(device));
    persist();
}

void StateFileDeviceLayer::addDevices(const std::vector<FakeDevice> &devices)
{
    for (const auto &device : devices)
        m_devices.push_back(std::make_shared<FakeDevice>(device));
    // One save for the whole batch, instead of one per device as with repeated addDevice calls.
    persist();
}

// Returns copies of the registered devices; elements that were created but not yet registered are
// not among them.
std::vector<FakeDevice> StateFileDeviceLayer::devices() const
{
    std::vector<FakeDevice> copies;
    for (const auto &device : m_devices)
        copies.push_back(*device);
    return copies;
}

// Null when no registered device has the id. Changes made through the pointer act at once in
// memory, but reach the file only with the next save.
FakeDevice *StateFileDeviceLayer::findDevice(const std::u16string &instanceId)
{
    return registeredDevice(instanceId).get();
}

std::shared_ptr<FakeDevice> StateFileDeviceLayer::registeredDevice(const std::u16string &instanceId) const
{
    for (const auto &device : m_devices) {
        if (equalIgnoringCase(device->instanceId, instanceId))
            return device;
    }
    return nullptr;
}

// Counts one occurrence of the named operation and returns 0 to go ahead. For a scheduled failure
// the caller gets kernelRefused, while the chosen error number is kept in m_lastFailure.
std::uint32_t StateFileDeviceLayer::check(const char *operation)
{
    const std::uint32_t errorNumber = m_failures.next(operation);
    if (errorNumber == 0)
        return 0;
    m_lastFailure = Failure::system(operation, int(errorNumber));
    return kernelRefused;
}

// Resolves a reference to its element, or null for an unknown set, an index past the end or a
// removed device. The pointer leads into the set's vector, so don't keep it across adding an
// element or releasing the set.
StateFileDeviceLayer::Member *StateFileDeviceLayer::member(const DeviceRef &device)
{
    auto set = m_sets.find(device.set);
    if (set == m_sets.end() || device.index >= set->second.size())
        return nullptr;
    Member *found = &set->second[device.index];
    // A device removed since the set was made is gone for it too.
    return found->device->removed ? nullptr : found;
}

std::uint32_t StateFileDeviceLayer::openNetworkDevices(bool presentOnly, const std::u16string &machine,
                                                       DeviceSet &set)
{
    if (const auto error = check("open-devices"))
        return error;
    // Only the local machine is played, so any machine name is refused.
    if (!machine.empty())
        return fail(system_error::InvalidComputerName);
    std::vector<Member> members;
    members.reserve(m_devices.size());
    // The set fixes its membership now: a device registered later does not appear in it. The
    // device objects are shared, though, so later changes to a member do show.
    for (const auto &device : m_devices) {
        if (!presentOnly || device->present)
            members.push_back({device, true});
    }
    set = m_nextSet++;
    m_sets[set] = std::move(members);
    return 0;
}

std::uint32_t StateFileDeviceLayer::createEmptyNetworkSet(DeviceSet &set)
{
    if (const auto error = check("create-set"))
        return error;
    set = m_nextSet++;
    // Starts without elements; createElement and openByInstanceId append them.
    m_sets[set] = {};
    return 0;
}

void StateFileDeviceLayer::releaseSet(DeviceSet set)
{
    // Elements never registered vanish with their set.
    m_sets.erase(set);
}

std::uint32_t StateFileDeviceLayer::deviceAt(DeviceSet set, std::size_t index, DeviceRef &device)
{
    const auto found = m_sets.find(set);
    if (found == m_sets.end())
        return fail(system_error::InvalidHandle);
    // The end of the list is always reported, so no caller enumerates forever.
    if (index >= found->second.size())
        return fail(system_error::NoMoreItems);
    // Asked only once the index is known to exist, so the schedule counts elements handed out and
    // not the final call that finds the end.
    if (const auto error = check("enumerate"))
        return error;
    device = {set, index};
    return 0;
}

std::uint32_t StateFileDeviceLayer::instanceId(const DeviceRef &device, std::size_t capacity, std::u16string &id)
{
    if (const auto error = check("instance-id"))
        return error;
    const Member *found = member(device);
    if (!found)
        return fail(system_error::NoSuchDeviceInstance);
    // Capacity counts characters and must leave room for a terminator, though the returned text
    // carries none: "ROOT\NET\0000" has 13 characters and needs a capacity of 14.
    if (found->device->instanceId.size() + 1 > capacity)
        return fail(system_error::InsufficientBuffer);
    id = found->device->instanceId;
    return 0;
}

std::uint32_t StateFileDeviceLayer::propertySize(const DeviceRef &device, DeviceProperty property, std::size_t &size)
{
    if (const auto error = check("property-size"))
        return error;
    const Member *found = member(device);
    if (!found)
        return fail(system_error::NoSuchDeviceInstance);
    const auto value = found->device->properties.find(property);
    // A property that is not set is a success with size 0 here, whereas readProperty answers
    // InvalidData for it.
    size = value == found->device->properties.end() ? 0 : value->second.bytes.size();
    return 0;
}

std::uint32_t StateFileDeviceLayer::readProperty(const DeviceRef &device, DeviceProperty property,
                                                 std::size_t capacity, std::vector<std::uint8_t> &data)
{
    if (const auto error = check("read-property"))
        return error;
    const Member *found = member(device);
    if (!found)
        return fail(system_error::NoSuchDeviceInstance);
    const auto value = found->device->properties.find(property);
    if (value == found->device->properties.end())
        return fail(system_error::InvalidData);
    // Capacity is in bytes. When it is too small, the caller's data stays untouched.
    if (value->second.bytes.size() > capacity)
        return fail(system_error::InsufficientBuffer);
    data = value->second.bytes;
    return 0;
}

std::uint32_t StateFileDeviceLayer::setProperty(const DeviceRef &device, DeviceProperty property,
                                                const std::vector<std::uint8_t> &data)
{
    if (const auto error = check("set-property"))
        return error;
    Member *found = member(device);
    if (!found)
        return fail(system_error::NoSuchDeviceInstance);
    // The stored type follows from the property, as the caller passes none: hardware ids are a
    // list of texts, the others a single text.
    const std::uint32_t type = property == DeviceProperty::HardwareIds ? device_type::RegistryMultiString
                                                                        : device_type::RegistryString;
    found->device->properties[property] = {type, data};
    persist();
    return 0;
}

std::uint32_t StateFileDeviceLayer::readLeaseMarker(const DeviceRef &device, std::size_t capacity,
                                                    std::uint32_t &type, std::vector<std::uint8_t> &data,
                                                    std::size_t &requiredSize)
{
    if (const auto error = check("read-lease-marker"))
        return error;
    const Member *found = member(device);
    if (!found)
        return fail(system_error::NoSuchDeviceInstance);
    if (!found->device->leaseMarker)
        return fail(system_error::NotFound);
    const auto &marker = *found->device->leaseMarker;
    // Type and size are set before the capacity check, so a caller can learn them from a refused
    // call and ask again. A marker of 10 bytes read with capacity 4 gives size 10 and
    // InsufficientBuffer, with data left alone.
    type = marker.type;
    requiredSize = marker.bytes.size();
    if (marker.bytes.size() > capacity)
        return fail(system_error::InsufficientBuffer);
    data.assign(marker.bytes.begin(), marker.bytes.end());
    return 0;
}

std::uint32_t StateFileDeviceLayer::setLeaseMarker(const DeviceRef &device, std::uint32_t type,
                                                   const std::vector<std::uint8_t> &data)
{
    if (const auto error = check("set-lease-marker"))
        return error;
    Member *found = member(device);
    if (!found)
        return fail(system_error::NoSuchDeviceInstance);
    found->device->leaseMarker = TypedBytes{type, data};
    persist();
    return 0;
}

std::uint32_t StateFileDeviceLayer::openDriverKey(const DeviceRef &device, DriverKey &key)
{
    if (const auto error = check("open-driver-key"))
        return error;
    const Member *found = member(device);
    if (!found)
        return fail(system_error::NoSuchDeviceInstance);
    // An element has no driver key before registerDevice. A test can also clear driverKeyOpens to
    // have the key refused for a registered device.
    if (!found->registered || !found->device->driverKeyOpens)
        return fail(system_error::FileNotFound);
    key.handle = m_nextKey++;
    // The key shares ownership of the device, so its values stay readable after the set is
    // released or the device removed, until closeDriverKey.
    m_keys[key.handle] = found->device;
    return 0;
}

// Shared lookup for the query and read calls. The result points into the device's own map and is
// not a copy, so use it before the values change.
std::uint32_t StateFileDeviceLayer::findDriverValue(const DriverKey &key, const std::string &name,
                                                    const TypedBytes *&value)
{
    const auto found = m_keys.find(key.handle);
    if (found == m_keys.end())
        return fail(system_error::InvalidHandle);
    FakeDevice &device = *found->second;
    // Asked before the lookup, so a hidden value looks just like one that was not written yet.
    // Each call that gets here uses up one hidden look.
    if (stillHidden(device, name))
        return fail(system_error::FileNotFound);
    const auto stored = device.driverValues.find(name);
    if (stored == device.driverValues.end())
        return fail(system_error::FileNotFound);
    value = &stored->second;
    return 0;
}

std::uint32_t StateFileDeviceLayer::queryDriverValue(const DriverKey &key, const std::string &name,
                                                     std::uint32_t &type, std::size_t &size)
{
    if (const auto error = check("query-driver-value"))
        return error;
    const TypedBytes *value = nullptr;
    if (const auto error = findDriverValue(key, name, value))
        return error;
    type = value->type;
    size = value->bytes.size();
    return 0;
}

std::uint32_t StateFileDeviceLayer::readDriverValue(const DriverKey &key, const std::string &name,
                                                    std::size_t capacity, std::uint32_t &type,
                                                    std::vector<std::uint8_t> &data)
{
    if (const auto error = check("read-driver-value"))
        return error;
    const TypedBytes *value = nullptr;
    if (const auto error = findDriverValue(key, name, value))
        return error;
    // The type is reported even when the data does not fit.
    type = value->type;
    if (value->bytes.size() > capacity)
        return fail(system_error::MoreData);
    data = value->bytes;
    return 0;
}

// Tells whether this look must miss the value, and counts it down. With a count of 2, the first
// two looks miss and the third finds the value. A query followed by a read makes two looks.
bool StateFileDeviceLayer::stillHidden(FakeDevice &device, const std::string &name)
{
    const auto hidden = device.hiddenForQueries.find(name);
    if (hidden == device.hiddenForQueries.end() || hidden->second <= 0)
        return false;
    // Every look at the value counts, for this run and the next.
    --hidden->second;
    persist();
    return true;
}

void StateFileDeviceLayer::closeDriverKey(const DriverKey &key)
{
    m_keys.erase(key.handle);
}

std::uint32_t StateFileDeviceLayer::nodeStatus(const DeviceRef &device, std::uint32_t &status, std::uint32_t &problem)
{
    if (const auto error = check("node-status"))
        return error;
    const Member *found = member(device);
    // Stricter than the property calls: the element must be registered and its device present.
    if (!found || !found->registered || !found->device->present)
        return fail(system_error::NoSuchDeviceInstance);
    status = found->device->status;
    problem = found->device->problem;
    return 0;
}

std::uint32_t StateFileDeviceLayer::networkClassName(std::u16string &name)
{
    if (const auto error = check("class-name"))
        return error;
    name = u"Net";
    return 0;
}

std::u16string StateFileDeviceLayer::generateInstanceId()
{
    // A preset id is used once, then numbering takes over again. It is handed out without checking
    // whether it is taken; registerDevice does that.
    if (m_nextGeneratedId) {
        auto id = *m_nextGeneratedId;
        m_nextGeneratedId.reset();
        return id;
    }
    // Takes the lowest free number: with 0000 and 0002 registered, the next is 0001. Only
    // registered devices count as taken, so an element still waiting for registration does not
    // reserve its id.
    for (int number = 0;; ++number) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "ROOT\\NET\\%04d", number);
        const std::string id = buffer;
        const std::u16string wide(id.begin(), id.end());
        if (!registeredDevice(wide))
            return wide;
    }
}

std::uint32_t StateFileDeviceLayer::createElement(DeviceSet set, const std::u16string &description, DeviceRef &device)
{
    if (const auto error = check("create-element"))
        return error;
    const auto found = m_sets.find(set);
    if (found == m_sets.end())
        return fail(system_error::InvalidHandle);
    // The element belongs to its set alone. It is neither in m_devices nor in the file until
    // registerDevice, so there is nothing to save here.
    auto element = std::make_shared<FakeDevice>();
    element->instanceId = generateInstanceId();
    element->status = 0;
    element->properties[DeviceProperty::FriendlyName] = {device_type::RegistryString, text(description)};
    found->second.push_back({element, false});
    device = {set, found->second.size() - 1};
    return 0;
}

std::uint32_t StateFileDeviceLayer::registerDevice(const DeviceRef &device)
{
    if (const auto error = check("register"))
        return error;
    Member *found = member(device);
    if (!found)
        return fail(system_error::NoSuchDeviceInstance);
    // Refuses both a second registration of the same element and another element whose id is
    // already taken, so an id stays unique among devices registered here.
    if (found->registered || registeredDevice(found->device->instanceId))
        return fail(183);
    found->registered = true;
    // List and set now share the object, so what is done later through this element is saved as
    // well.
    m_devices.push_back(found->device);
    persist();
    return 0;
}

std::uint32_t StateFileDeviceLayer::installBestDriver(const DeviceRef &device, bool &restartNeeded)
{
    if (const auto error = check("install-driver"))
        return error;
    Member *found = member(device);
    if (!found || !found->registered)
        return fail(system_error::NoSuchDeviceInstance);
    FakeDevice &target = *found->device;
    // Feeds the generated adapter GUID below, so each install by this instance gets a different
    // one: a count of 10 ends in 00000000000A.
    ++m_installs;
    target.properties[DeviceProperty::Driver] = {device_type::RegistryString,
                                                 text(u"{4d36e972-e325-11ce-bfc1-08002be10318}\\0001")};
    // Without this the install still succeeds but writes no adapter GUID, so a caller looking for
    // one finds only what was there before.
    if (m_installOutcome.givesAdapterGuid) {
        if (m_installOutcome.adapterGuid) {
            target.driverValues[kInstanceIdValueName] = *m_installOutcome.adapterGuid;
        } else {
            char buffer[48];
            std::snprintf(buffer, sizeof buffer, "{6B1F0C2A-0000-4000-8000-%012X}", m_installs);
            const std::string guid = buffer;
            target.driverValues[kInstanceIdValueName] = {device_type::RegistryString,
                                                     text(std::u16string(guid.begin(), guid.end()))};
        }
        // Set anew by each install that gives a GUID, so the value can turn up some looks after
        // the install has answered.
        target.hiddenForQueries[kInstanceIdValueName] = m_installOutcome.guidHiddenForQueries;
    }
    target.status = deviceDriverLoaded;
    target.problem = 0;
    restartNeeded = m_installOutcome.restartNeeded;
    // The flag is only ever added here: a later install that needs no restart leaves an earlier
    // one standing.
    if (restartNeeded)
        target.installFlags |= installNeedsReboot;
    persist();
    return 0;
}

std::uint32_t StateFileDeviceLayer::openByInstanceId(DeviceSet set, const std::u16string &instanceId,
                                                     DeviceRef &device)
{
    if (const auto error = check("open-by-id"))
        return error;
    const auto found = m_sets.find(set);
    if (found == m_sets.end())
        return fail(system_error::InvalidHandle);
    const auto registered = registeredDevice(instanceId);
    if (!registered)
        return fail(system_error::NoSuchDeviceInstance);
    // Appends an element even when the set already holds this device; both then refer to the same
    // object. The device need not be present to be opened.
    found->second.push_back({registered, true});
    device = {set, found->second.size() - 1};
    return 0;
}

std::uint32_t StateFileDeviceLayer::removeDevice(const DeviceRef &device)
{
    if (const auto error = check("remove"))
        return error;
    Member *found = member(device);
    if (!found)
        return fail(system_error::NoSuchDeviceInstance);
    // Holds its own share of the device while the list entry goes. For an element that was never
    // registered the erase finds nothing, and only the mark below takes effect.
    const auto target = found->device;
    m_devices.erase(std::remove(m_devices.begin(), m_devices.end(), target), m_devices.end());
    // Hides the device from every set that still holds it, because member() answers null from now
    // on. Driver keys opened earlier keep working.
    target->removed = true;
    persist();
    return 0;
}

std::uint32_t StateFileDeviceLayer::changeState(const DeviceRef &device, bool enable)
{
    if (const auto error = check("change-state"))
        return error;
    Member *found = member(device);
    if (!found || !found->registered)
        return fail(system_error::NoSuchDeviceInstance);
    // Records the wish only; status and problem, which nodeStatus reports, stay as they are.
    found->device->enabled = enable;
    persist();
    return 0;
}

std::uint32_t StateFileDeviceLayer::installFlags(const DeviceRef &device, std::uint32_t &flags)
{
    if (const auto error = check("install-flags"))
        return error;
    // Readable for a removed device too: its element still holds its parameters.
    const auto set = m_sets.find(device.set);
    // Repeats the checks of member() without the one for removal, since member() would answer null
    // for a removed device.
    if (set == m_sets.end() || device.index >= set->second.size())
        return fail(system_error::NoSuchDeviceInstance);
    const Member *found = &set->second[device.index];
    flags = found->device->installFlags;
    return 0;
}

// State file: one word-separated line per fact, hex for every value.
bool StateFileDeviceLayer::save() const
{
    // Without a path the layer works in memory alone, and that counts as saved.
    if (m_stateFile.empty())
        return true;
    std::ostringstream out;
    // The lines after a device line belong to that device, so the order matters to load. An id of
    // "A" is written as x4100.
    for (const auto &device : m_devices) {
        out << "device " << toHex(utf16(device->instanceId)) << ' ' << device->present << ' ' << device->enabled
            << ' ' << device->driverKeyOpens << ' ' << device->status << ' ' << device->problem << ' '
            << device->installFlags << '\n';
        for (const auto &[property, value] : device->properties)
            out << "property " << int(property) << ' ' << value.type << ' ' << toHex(value.bytes) << '\n';
        if (device->leaseMarker)
            out << "marker " << device->leaseMarker->type << ' ' << toHex(device->leaseMarker->bytes) << '\n';
        for (const auto &[name, value] : device->driverValues) {
            // Hidden counts travel with their value, 0 when there is none. A count for a name
            // without a stored value is not written.
            const auto hidden = device->hiddenForQueries.find(name);
            out << "value " << toHex(asciiBytes(name)) << ' ' << value.type << ' '
                << (hidden == device->hiddenForQueries.end() ? 0 : hidden->second) << ' ' << toHex(value.bytes)
                << '\n';
        }
    }
    // Writes a file beside the real one and renames it over the old one, so a failed write leaves
    // the former state file in place.
    const auto temporary = m_stateFile.string() + ".tmp";
    {
        // The inner block closes the stream before the rename.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << out.str();
        if (!file.flush())
            return false;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, m_stateFile, ec);
    return !ec;
}

void StateFileDeviceLayer::persist()
{
    save();
}

void StateFileDeviceLayer::load()
{
    if (m_stateFile.empty())
        return;
    // A file that does not exist yet yields no lines, so the layer starts without devices.
    std::ifstream file(m_stateFile, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "device") {
            auto device = std::make_shared<FakeDevice>();
            std::string id;
            // The fields must be read in the order in which save writes them.
            words >> id >> device->present >> device->enabled >> device->driverKeyOpens >> device->status
                >> device->problem >> device->installFlags;
            device->instanceId = fromUtf16(fromHex(id));
            m_devices.push_back(device);
        } else if (!m_devices.empty()) {
            FakeDevice &device = *m_devices.back();
            if (kind == "property") {
                int property = 0;
                TypedBytes value;
                std::string hex;
                words >> property >> value.type >> hex;
                value.bytes = fromHex(hex);
                device.properties[DeviceProperty(property)] = value;
            } else if (kind == "marker") {
                TypedBytes value;
                std::string hex;
                words >> value.type >> hex;
                value.bytes = fromHex(hex);
                device.leaseMarker = value;
            } else if (kind == "value") {
                std::string name, hex;
                TypedBytes value;
                int hidden = 0;
                words >> name >> value.type >> hidden >> hex;
                value.bytes = fromHex(hex);
                const auto nameBytes = fromHex(name);
                const std::string key(nameBytes.begin(), nameBytes.end());
                device.driverValues[key] = value;
                // Restores what is left of the count, so a value with one hidden look to go misses
                // once more in this instance.
                device.hiddenForQueries[key] = hidden;
            }
        }
    }
}

} // namespace corvel::platform
