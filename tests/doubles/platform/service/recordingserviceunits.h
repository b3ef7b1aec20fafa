#pragma once

#include <QList>
#include <QStringList>

#include "platform/service/serviceunits.h"

namespace corvel {

// In-memory service units: one unit, installed, outdated and active as the
// test says; every call is recorded by its name.
class RecordingServiceUnits : public ServiceUnits
{
public:
    static constexpr const char *kRefusal = "the recording units are told to refuse";

    QString unavailableReason() const override { return {}; }
    QString refusalOf(const ServiceUnit &unit) const override;
    platform::Status install(const ServiceUnit &unit) override;
    platform::Status remove(const QString &name) override;
    bool isInstalled(const QString &name) const override;
    bool isInstalledAs(const ServiceUnit &unit) const override;
    bool isActive(const QString &name) const override;
    platform::Status start(const QString &name) override;
    platform::Status stop(const QString &name) override;

    // Script. A change that does not succeed is refused with kRefusal.
    bool installed = false;
    // An installed unit written as an earlier version wrote it.
    bool outdated = false;
    bool active = false;
    QString refusal;
    bool changesSucceed = true;
    bool stopSucceeds = true;

    // What the forms did: the units each install wrote, and every call.
    QList<ServiceUnit> installedUnits;
    mutable QStringList calls;
    // A unit was removed while its service ran.
    bool removedWhileActive = false;
};

} // namespace corvel
