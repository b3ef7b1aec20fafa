#pragma once

#include <QString>

#include "platform/faults/result.h"

namespace corvel {

// What a service's unit says: its name, the program it runs and the
// description the service manager shows.
struct ServiceUnit
{
    QString name;
    QString executablePath;
    QString description;
};

// The service's unit in the machine's service manager, as the service
// program's control forms use it from a process of their own. Each change
// answers the step that failed: the manager's own refusal, or the file call
// and its errno.
class ServiceUnits
{
public:
    virtual ~ServiceUnits() = default;

    // Why units cannot be installed, started or stopped here, in words;
    // empty when they can.
    virtual QString unavailableReason() const = 0;
    // Why this unit cannot be installed here, in words; empty when it can.
    virtual QString refusalOf(const ServiceUnit &unit) const = 0;
    // Writes and enables the unit; an earlier unit of its name is replaced.
    virtual platform::Status install(const ServiceUnit &unit) = 0;
    virtual platform::Status remove(const QString &name) = 0;
    virtual bool isInstalled(const QString &name) const = 0;
    // Whether the installed unit is the one install writes; false for an
    // outdated one.
    virtual bool isInstalledAs(const ServiceUnit &unit) const = 0;
    virtual bool isActive(const QString &name) const = 0;
    virtual platform::Status start(const QString &name) = 0;
    // Done once the service no longer runs.
    virtual platform::Status stop(const QString &name) = 0;
};

} // namespace corvel
