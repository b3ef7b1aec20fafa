#pragma once

#include "tools/owned-tap/devicecontext.h"

#include <functional>
#include <string>

namespace corvel::ownedtap {

// Everything one run of the tool asks of the machine: the devices, the
// store of the owner record, where programs are installed, the folder of
// the machine-wide lock, who the caller is and which file runs, how to wait,
// and the hooks test builds use to stop at a chosen point.
struct OwnedTapMachine
{
    platform::DeviceLayer &devices;
    OwnerRecordStore ownerRecords;
    std::string programFilesFolder;
    std::string lockFolder;
    std::function<bool()> isAdministrator;
    // The running file's path into the text; its length, 0 on failure.
    std::function<std::size_t(std::size_t capacity, std::string &path)> modulePath;
    Sleeper sleep;
    std::function<void()> lockTaken;
    DurableStepHook durableStep;

    // The installed tool: the build's folders, the real caller and file.
    static OwnedTapMachine installed(platform::DeviceLayer &devices, platform::RecordFile &ownerRecord);
};

} // namespace corvel::ownedtap
