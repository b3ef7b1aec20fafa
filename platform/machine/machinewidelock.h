#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace corvel::platform {

// A lock every process of the machine sees: an exclusive lock on a file in a
// folder only root may enter. The kernel drops it when its holder ends, so a
// holder that died leaves it free (the abandoned case).
class MachineWideLock
{
public:
    enum class Result { Acquired, Busy, SecurityFailed, OpenFailed };
    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    MachineWideLock(std::string folder, std::string name);
    ~MachineWideLock();
    MachineWideLock(const MachineWideLock &) = delete;
    MachineWideLock &operator=(const MachineWideLock &) = delete;

    // Makes the folder when it is missing and refuses one that others may
    // enter or that root does not own (SecurityFailed); then tries the lock
    // until the wait is over.
    Result acquire(std::chrono::milliseconds wait);
    void release();
    bool held() const { return m_fd >= 0; }

private:
    Result openLockFile();

    std::string m_folder;
    std::string m_name;
    int m_fd = -1;
};

} // namespace corvel::platform
