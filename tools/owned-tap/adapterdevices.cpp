/*
 * Creates, finds, removes and switches network adapters through the DeviceLayer, returning system
 * error codes in which zero means success. Creation makes an element in an empty set, stamps it
 * with the lease of the context's bound record, registers it, installs a driver and waits for the
 * adapter GUID to appear. The record must be bound and still Preparing when stamping is reached,
 * or creation stops there. Lookup by GUID hands the matching device to an operation such as
 * delete_device, and both removal and state changes finish with the same reboot check.
 */
#include "tools/owned-tap/adapterdevices.h"

#include "tools/owned-tap/adapterscan.h"
#include "tools/owned-tap/stageerror.h"

#include <cstdlib>
#include <new>

namespace corvel::ownedtap {

using namespace corvel::platform;

namespace {

constexpr char netCfgInstanceId[] = "NetCfgInstanceId";

// %NAME% replaced by the environment's value; unknown names stay as written.
WideText expandEnvironment(const WideText &text)
{
    WideText expanded;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find(u'%', at);
        const std::size_t close = open == WideText::npos ? WideText::npos : text.find(u'%', open + 1);
        // A percent sign without a partner is ordinary text, so "100% done" is copied through
        // unchanged.
        if (close == WideText::npos) {
            expanded += text.substr(at);
            break;
        }
        expanded += text.substr(at, open - at);
        const std::string name = narrow(std::u16string_view(text).substr(open + 1, close - open - 1));
        // An empty name is never looked up, so "%%" stays "%%". A substituted value is not scanned
        // again, because the search goes on behind the closing percent of the source text.
        if (const char *value = name.empty() ? nullptr : std::getenv(name.c_str())) {
            expanded += widen(value);
            at = close + 1;
        } else {
            expanded += text.substr(open, close - open);
            // The closing percent may open the next name, so it is kept for the next round: with
            // NOPE unset, "%NOPE%PATH%" copies "%NOPE" and then still expands "%PATH%".
            at = close;
        }
    }
    return expanded;
}

} // namespace

// Asks for the value's type and size first, then reads with that size. The output text is written
// only on success, so a caller's old value survives an error return.
std::uint32_t get_reg_string(DeviceLayer &devices, const DriverKey &key, const std::string &name, WideText *text)
{
    if (!text)
        return system_error::BadArguments;
    std::uint32_t type = 0;
    std::size_t size = 0;
    if (const auto error = devices.queryDriverValue(key, name, type, size))
        return error;
    if (type != device_type::RegistryString && type != device_type::RegistryExpandString)
        return system_error::UnsupportedType;
    try {
        std::vector<std::uint8_t> data;
        if (const auto error = devices.readDriverValue(key, name, size, type, data))
            return error;
        const WideText value = firstString(fromUtf16Bytes(data));
        *text = type == device_type::RegistryExpandString ? expandEnvironment(value) : value;
    } catch (const std::bad_alloc &) {
        // Running out of memory while reading or expanding ends the process with status 1 instead
        // of returning an error code.
        std::exit(1);
    }
    return 0;
}

// Waits for the GUID value to exist, then reads and parses it; adapterGuid is written only once
// parsing succeeds. With 30 attempts and a delay of 1000 ms there are at most 29 waits, because
// the last failed attempt returns at once.
std::uint32_t get_net_adapter_guid(DeviceContext &context, const DeviceRef &device, int attempts,
                                   GuidBytes *adapterGuid)
{
    if (!adapterGuid || attempts < 1)
        return system_error::BadArguments;
    DriverKey key;
    if (const auto error = context.devices.openDriverKey(device, key))
        return error;
    // Closes the key on every return below. It is set up only after the open succeeded, so a
    // failed open closes nothing.
    struct CloseKey
    {
        DeviceLayer &devices;
        DriverKey key;
        ~CloseKey() { devices.closeDriverKey(key); }
    } closeKey{context.devices, key};

    for (int attempt = 1;; ++attempt) {
        std::uint32_t type = 0;
        std::size_t size = 0;
        const auto error = context.devices.queryDriverValue(key, netCfgInstanceId, type, size);
        if (error == 0)
            break;
        // Only a missing value is worth waiting for; another error is returned at the first
        // attempt.
        if (error != system_error::FileNotFound || attempt >= attempts)
            return error;
        // Without a sleeper the attempts simply follow one another with no pause.
        if (context.sleep)
            context.sleep(adapterGuidRetryDelay);
    }
    WideText text;
    if (const auto error = get_reg_string(context.devices, key, netCfgInstanceId, &text))
        return error;
    const auto parsed = parseBracedGuid(text);
    if (!parsed)
        return system_error::InvalidData;
    *adapterGuid = *parsed;
    return 0;
}

// Ties the new element to the bound record in a fixed order: check the record, check the instance
// id, set the lease marker, save the record. Whichever step fails, the bound record in memory is
// left as it was.
std::uint32_t stampCreatedDevice(DeviceContext &context, const DeviceRef &device)
{
    OwnerRecord *record = context.boundRecord;
    if (!record || !isValidOwnerRecord(*record) || record->phase != OwnerPhase::Preparing)
        return system_error::InvalidState;
    WideText instanceId;
    if (const auto error = context.devices.instanceId(device, instanceIdCapacity, instanceId))
        return error;
    // Checked before the marker is set, so an element refused here never carries the lease.
    if (priorInstanceIdsContain(*record, instanceId))
        return system_error::AlreadyExists;
    if (const auto error =
            context.devices.setLeaseMarker(device, device_type::PropertyString, toUtf16Bytes(record->leaseId, true)))
        return error;
    // The instance id goes into a copy that is saved first; the bound record takes it over only
    // after the write went through, so memory does not run ahead of the store.
    OwnerRecord stamped = *record;
    stamped.instanceId = instanceId;
    try {
        writeOwnerRecord(context.ownerRecords, stamped);
    } catch (const StageError &) {
        // The record store reports failure by throwing, while the callers here expect an error
        // code.
        return system_error::WriteFault;
    }
    *record = stamped;
    reachedDurableStep(context, "record-stamped");
    return 0;
}

std::uint32_t tap_create_adapter(DeviceContext &context, const char16_t *description, const char16_t *hardwareId,
                                 bool *restartNeeded, GuidBytes *adapterGuid)
{
    if (!hardwareId || !restartNeeded || !adapterGuid)
        return system_error::BadArguments;
    DeviceLayer &devices = context.devices;
    DeviceSet set = 0;
    if (const auto error = devices.createEmptyNetworkSet(set))
        return error;
    ScopedDeviceSet release(devices, set);

    WideText className;
    if (const auto error = devices.networkClassName(className))
        return error;
    DeviceRef device;
    if (const auto error = devices.createElement(set, description ? WideText(description) : WideText(), device))
        return error;
    if (const auto error = devices.setProperty(device, DeviceProperty::HardwareIds, toUtf16Bytes(hardwareId, true)))
        return error;
    if (!description)
        return system_error::BadArguments;
    if (const auto error = devices.setProperty(device, DeviceProperty::FriendlyName, toUtf16Bytes(description, true)))
        return error;
    // Stamping has to come before registration: by the time the device is registered it carries
    // the lease, and the saved record names its instance id, even if the process ends right
    // afterwards.
    if (const auto error = stampCreatedDevice(context, device))
        return error;
    if (const auto error = devices.registerDevice(device))
        return error;
    reachedDurableStep(context, "device-registered");

    *restartNeeded = false;
    std::uint32_t installError = devices.installBestDriver(device, *restartNeeded);
    if (installError == 0)
        installError = get_net_adapter_guid(context, device, adapterGuidAttempts, adapterGuid);
    // A device without a working driver or a readable GUID is taken away again. The result of the
    // removal is dropped so that the caller sees the original error, though the removal can still
    // set the restart flag.
    if (installError != 0) {
        delete_device(context, set, device, restartNeeded);
        return installError;
    }
    return 0;
}

// Walks the set by index until a device's GUID equals the wanted one and returns whatever the
// operation returns. Later devices are not visited, and running off the end gives FileNotFound.
std::uint32_t execute_on_first_adapter(DeviceContext &context, const char16_t *machineName,
                                       const GuidBytes *adapterGuid, const DeviceOperation &operation,
                                       bool *restartNeeded)
{
    if (!adapterGuid)
        return system_error::BadArguments;
    DeviceLayer &devices = context.devices;
    DeviceSet set = 0;
    if (const auto error = devices.openNetworkDevices(true, machineName ? WideText(machineName) : WideText(), set))
        return error;
    ScopedDeviceSet release(devices, set);
    for (std::size_t index = 0;; ++index) {
        DeviceRef device;
        if (const auto error = devices.deviceAt(set, index, device)) {
            if (error == system_error::NoMoreItems)
                return system_error::FileNotFound;
            // An error other than NoMoreItems concerns this index alone, so the walk moves on to
            // the next.
            continue;
        }
        GuidBytes guid{};
        // One attempt only, so a device that has no GUID value does not hold up the search with
        // retries. A GUID that cannot be read counts as no match.
        if (get_net_adapter_guid(context, device, 1, &guid) != 0 || guid != *adapterGuid)
            continue;
        return operation(context, set, device, restartNeeded);
    }
}

// The reboot check runs after the removal, so an error returned from here does not prove that the
// device is still there.
std::uint32_t delete_device(DeviceContext &context, DeviceSet set, const DeviceRef &device, bool *restartNeeded)
{
    if (const auto error = context.devices.removeDevice(device))
        return error;
    return check_reboot(context, set, device, restartNeeded);
}

std::uint32_t change_device_state(DeviceContext &context, DeviceSet set, const DeviceRef &device, bool enable,
                                  bool *restartNeeded)
{
    if (const auto error = context.devices.changeState(device, enable))
        return error;
    return check_reboot(context, set, device, restartNeeded);
}

// Only ever raises the flag and never clears it, so a restart asked for by an earlier step, such
// as the driver installation, is not lost.
std::uint32_t check_reboot(DeviceContext &context, DeviceSet, const DeviceRef &device, bool *restartNeeded)
{
    if (!restartNeeded)
        return system_error::BadArguments;
    std::uint32_t flags = 0;
    if (const auto error = context.devices.installFlags(device, flags))
        return error;
    if (flags & (installNeedsReboot | installNeedsRestart))
        *restartNeeded = true;
    return 0;
}

} // namespace corvel::ownedtap
