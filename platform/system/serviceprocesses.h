#pragma once

#include <QString>

#include <optional>

#include "platform/faults/result.h"

namespace corvel {

// Suspending and resuming the process of another system service, the way
// the service control manager and the native process calls allow it.
class ServiceProcesses
{
public:
    virtual ~ServiceProcesses() = default;

    // Whether the suspend and resume calls exist on this system.
    virtual bool available() const = 0;
    // The privilege to open another service's process; true once held.
    virtual bool enableDebugPrivilege() = 0;
    // The process id of the running service of that name.
    virtual std::optional<qint64> processIdOf(const QString &serviceName) const = 0;
    virtual platform::Status suspend(qint64 processId) = 0;
    virtual platform::Status resume(qint64 processId) = 0;

    static ServiceProcesses &system();
};

} // namespace corvel
