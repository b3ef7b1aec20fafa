#pragma once

#include "platform/faults/result.h"
#include "platform/kycore/kycore.h"

#include <string>

namespace corvel {

// The exports of a proxy-core library loaded in this process.
struct KyCoreExports
{
    decltype(&corvel_xray_configure) configure = nullptr;
    decltype(&corvel_xray_start) start = nullptr;
    decltype(&corvel_xray_stop) stop = nullptr;
    decltype(&corvel_xray_setsockcallback) setSocketCallback = nullptr;
    decltype(&corvel_xray_setloghandler) setLogHandler = nullptr;
    decltype(&corvel_xray_free) release = nullptr;
    // Later exports: null in a library made before them.
    corvel_xray_setphasehandler_v1_fn setPhaseHandler = nullptr;
    corvel_xray_reports_v1_fn reports = nullptr;
};

// Loads the library at `path` and finds its exports; fails naming the call
// (dlopen, or dlsym and the export) with the loader's words. The library
// stays loaded until the process ends, since the core's threads may run its
// code after any stop; loading the same file again answers the same exports.
platform::Result<KyCoreExports> loadKyCoreModule(const std::string &path);

} // namespace corvel
