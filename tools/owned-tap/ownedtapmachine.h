#pragma once

#include "platform/devices/tunlinks.h"
#include "tools/owned-tap/ownerrecord.h"

#include <chrono>
#include <functional>
#include <string>

namespace corvel::ownedtap {

using Sleeper = std::function<void(std::chrono::milliseconds)>;
// Told the name of each durable step right after it is made (test builds end
// the process there).
using DurableStepHook = std::function<void(const char *step)>;

inline void reachedDurableStep(const DurableStepHook &hook, const char *step)
{
    if (hook)
        hook(step);
}

// Everything one run of the tool asks of the machine: the TUN links, the
// store of the owner record, where programs are installed, the folder of
// the machine-wide lock, who the caller is and which file runs, how to wait,
// and the hooks test builds use to stop at a chosen point.
struct OwnedTapMachine
{
    platform::TunLinks &links;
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
    static OwnedTapMachine installed(platform::TunLinks &links, platform::RecordFile &ownerRecord);
};

} // namespace corvel::ownedtap
