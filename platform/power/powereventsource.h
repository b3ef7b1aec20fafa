#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QObject;

namespace corvel::platform {

// Power broadcast events, with the target system's numbers.
namespace power_event {
constexpr std::uint32_t Suspend = 4;
constexpr std::uint32_t ResumeSuspend = 7;
constexpr std::uint32_t PowerStatusChange = 10;
constexpr std::uint32_t ResumeAutomatic = 18;
} // namespace power_event

// The system's power broadcasts, received by a hidden top-level window that
// is never shown. Its messages are dispatched by the event loop of the thread
// that made it.
class PowerEventSource
{
public:
    using Receiver = std::function<void(std::uint32_t powerEvent)>;

    virtual ~PowerEventSource() = default;

    // The window class for this program; false when it cannot be registered.
    virtual bool registerMonitorClass(const QString &className) = 0;
    // A window of that class whose power broadcasts go to receiver while owner
    // lives; false when it cannot be made.
    virtual bool createMonitorWindow(const QString &className, const QString &title, QObject *owner,
                                     Receiver receiver) = 0;
};

} // namespace corvel::platform
