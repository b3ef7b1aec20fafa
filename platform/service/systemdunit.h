#pragma once

#include <QString>

namespace corvel {

// The service's systemd unit with "@SERVICE_EXECUTABLE@" and
// "@SERVICE_DESCRIPTION@" still in it; the installed unit file is made
// from the same text.
QString systemdUnitTemplate();

// Whether systemd runs a unit's program from this path: an absolute path
// without quotes, backslashes or control characters, which it refuses in
// the program's name.
bool systemdAcceptsExecutablePath(const QString &path);

// The unit for the service program at this path, the path quoted and its
// "%" escaped as systemd reads them; empty for a path systemd refuses.
QString systemdUnitText(const QString &executablePath, const QString &description);

} // namespace corvel
