#pragma once

#include <QString>

#include "platform/faults/result.h"
#include "platform/system/owneddescriptor.h"

namespace corvel::platform {

// The running client's claim on its user's runtime folder: an exclusive lock
// on a file there, held for as long as the client runs. The kernel drops it
// when the process ends, however it ends, so a client that died leaves it
// free. A start that finds it held knows that another client of the same user
// runs, or is on its way to listening for later starts.
class InstanceLock
{
public:
    explicit InstanceLock(QString path);
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // True once this object holds it (also when it did already), false while
    // another holder has it; a failure when the file cannot be opened (no
    // runtime folder) or locked.
    Result<bool> tryTake();
    bool held() const { return m_held; }

private:
    const QString m_path;
    OwnedDescriptor m_file;
    bool m_held = false;
};

} // namespace corvel::platform
