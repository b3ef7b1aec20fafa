#include "platform/kycore/kycoremodule.h"

#include <dlfcn.h>

namespace corvel {

namespace {
constexpr char kPhaseHandlerExport[] = "corvel_xray_setphasehandler_v1";
constexpr char kReportsExport[] = "corvel_xray_reports_v1";
} // namespace

corvel_xray_setphasehandler_v1_fn findPhaseHandlerExport()
{
    // Only a library already loaded with the program counts, never a new
    // copy: the core library the program was linked with.
    void *symbol = ::dlsym(RTLD_DEFAULT, kPhaseHandlerExport);
    return reinterpret_cast<corvel_xray_setphasehandler_v1_fn>(symbol);
}

corvel_xray_reports_v1_fn findReportsExport()
{
    return reinterpret_cast<corvel_xray_reports_v1_fn>(::dlsym(RTLD_DEFAULT, kReportsExport));
}

} // namespace corvel
