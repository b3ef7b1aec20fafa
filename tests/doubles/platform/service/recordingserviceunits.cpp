/*
 * Plays a single service unit whose state a test sets and reads through public fields. Each method
 * defined here first adds its name to calls, then answers from those fields, and successful
 * changes update them. There is no locking, so the test and the code using the units must not
 * touch an object at the same time.
 */
#include "tests/doubles/platform/service/recordingserviceunits.h"

namespace corvel {

namespace {

// Builds the Status for a change: default-constructed on success, otherwise a refusal with the
// call's name and kRefusal.
platform::Status answer(const char *call, bool done)
{
    if (done)
        return {};
    return platform::Failure::refused(call, RecordingServiceUnits::kRefusal);
}

} // namespace

QString RecordingServiceUnits::refusalOf(const ServiceUnit &) const
{
    calls << QStringLiteral("refusalOf");
    return refusal;
}

platform::Status RecordingServiceUnits::install(const ServiceUnit &unit)
{
    calls << QStringLiteral("install");
    // Kept even when the install is refused, so the list shows attempts, not only units that took
    // effect.
    installedUnits.append(unit);
    if (changesSucceed) {
        installed = true;
        outdated = false;
    }
    return answer("install", changesSucceed);
}

platform::Status RecordingServiceUnits::remove(const QString &)
{
    calls << QStringLiteral("remove");
    if (changesSucceed) {
        // Stays true once set. The active flag is left alone by a removal, so a test still sees
        // the service as active until a stop succeeds.
        removedWhileActive = removedWhileActive || active;
        installed = false;
    }
    return answer("remove", changesSucceed);
}

bool RecordingServiceUnits::isInstalled(const QString &) const
{
    calls << QStringLiteral("isInstalled");
    return installed;
}

bool RecordingServiceUnits::isInstalledAs(const ServiceUnit &) const
{
    calls << QStringLiteral("isInstalledAs");
    return installed && !outdated;
}

bool RecordingServiceUnits::isActive(const QString &) const
{
    calls << QStringLiteral("isActive");
    return active;
}

platform::Status RecordingServiceUnits::start(const QString &)
{
    calls << QStringLiteral("start");
    // Refused when nothing is installed, even with changesSucceed set. Success leaves active
    // unchanged.
    return answer("start", changesSucceed && installed);
}

platform::Status RecordingServiceUnits::stop(const QString &)
{
    calls << QStringLiteral("stop");
    // Both switches must be on: with changesSucceed true and stopSucceeds false, installs work but
    // a stop is refused and the unit stays active.
    if (changesSucceed && stopSucceeds)
        active = false;
    return answer("stop", changesSucceed && stopSucceeds);
}

} // namespace corvel
