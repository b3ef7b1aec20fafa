#pragma once

#include <functional>

#include "service/host/localserver.h"

namespace corvel {

class ServiceUnits;
class SystemdNotifier;

namespace ServiceExit {
constexpr int RuntimeLoaded = 0;
// The runtime check found no loadable proxy-core library beside the program.
constexpr int RuntimeMissing = 69;
// The tunnel daemon has no process of its own in this build.
constexpr int TunnelDaemonUnavailable = 78;
constexpr int UsageError = 64;
} // namespace ServiceExit

// The service program's entry: the private forms, then the service-control
// forms of the service against its unit, or its run, which reports to systemd
// through notifier. parts builds what the local server works with.
int serviceEntry(int argc, char **argv, ServiceUnits &units, const SystemdNotifier &notifier,
                 std::function<LocalServerParts()> parts);

} // namespace corvel
