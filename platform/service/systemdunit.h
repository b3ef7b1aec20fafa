#pragma once

#include <QString>

namespace corvel {

// The service's systemd unit with "@SERVICE_EXECUTABLE@" and
// "@SERVICE_DESCRIPTION@" still in it; the installed unit file is made
// from the same text.
QString systemdUnitTemplate();

// The unit for the service program at this path.
QString systemdUnitText(const QString &executablePath, const QString &description);

} // namespace corvel
