#pragma once

#include <QProcessEnvironment>

#include <string>
#include <vector>

class QProcess;

namespace corvel {

// The environment a child of the service starts with: the service's own,
// less what is the service's alone. NOTIFY_SOCKET is systemd's socket for
// the service (sd_notify reads it there): a child that reports on it would
// speak for the service, as OpenVPN does where it finds one. QT_NO_GLIB is
// the service's choice of Qt's event dispatcher, which its threads read as
// they start: it is no concern of the programs it runs.
QProcessEnvironment childProcessEnvironment();

// Gives the process that environment for its next start.
void giveChildEnvironment(QProcess &process);

// The same as "NAME=value" entries, for an exec of one's own (made before
// the fork: after it only async-signal-safe calls are allowed).
std::vector<std::string> childEnvironmentEntries();

} // namespace corvel
