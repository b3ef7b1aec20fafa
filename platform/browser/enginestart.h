#pragma once

#include <QString>

#include <string_view>

#include "platform/faults/result.h"

namespace corvel::platform {

// Whether this process may start the web engine: Chromium ends the whole
// process when run as root with its sandbox on, so root starts it only with
// the sandbox switched off. The failure names the call that asked.
Status engineMayStart(std::string_view call);

// The engine's version text as the runtime reports it; a failure when it
// reports none.
Result<QString> engineVersion(const char *versionText);

// The refusal of a call made on a thread other than the application's.
Failure notOnApplicationThread(std::string_view call);

} // namespace corvel::platform
