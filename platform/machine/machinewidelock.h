#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/faults/result.h"

namespace corvel::platform {

// A lock every process of the machine sees: an exclusive lock on a file in a
// folder only root may enter. The kernel drops it when its holder ends, so a
// holder that died leaves it free (the abandoned case).
class MachineWideLock
{
public:
    // The call a failure of the folder's check names: the folder could not
    // be made or looked at (with that errno), is no folder (ENOTDIR), or is
    // not root's alone (EACCES).
    static constexpr char kFolderCall[] = "lock folder";

    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    MachineWideLock(std::string folder, std::string name);
    ~MachineWideLock();
    MachineWideLock(const MachineWideLock &) = delete;
    MachineWideLock &operator=(const MachineWideLock &) = delete;

    // Makes the folder when it is missing and refuses one that others may
    // enter or that root does not own; then tries the lock until the wait is
    // over. True once held, false when another holder kept it all the wait;
    // a failure names the folder (kFolderCall) or the call on the lock file
    // ("open", "flock") and the errno.
    Result<bool> acquire(std::chrono::milliseconds wait);
    void release();
    bool held() const { return m_fd >= 0; }

private:
    Status openLockFile();

    std::string m_folder;
    std::string m_name;
    int m_fd = -1;
};

} // namespace corvel::platform
