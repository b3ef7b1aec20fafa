#include "platform/kycore/kycoremodule.h"

#include <dlfcn.h>

namespace corvel {

namespace {
constexpr char kPhaseHandlerExport[] = "corvel_xray_setphasehandler_v1";
} // namespace

corvel_xray_setphasehandler_v1_fn findPhaseHandlerExport()
{
    // Only a library already loaded with the program counts, never a new
    // copy: the core library the program was linked with.
    void *symbol = ::dlsym(RTLD_DEFAULT, kPhaseHandlerExport);
    return reinterpret_cast<corvel_xray_setphasehandler_v1_fn>(symbol);
}

} // namespace corvel
