#pragma once

#include <QString>

namespace corvel {

// Where the proxy core's configuration lies while it runs: the folder the
// service manager made for the service, else the installed runtime folder.
// Only the service (root) may read it: the configuration holds the account.
QString coreRuntimeFolder();

// The proxy engine the core runs.
QString coreEngineProgram();

} // namespace corvel
