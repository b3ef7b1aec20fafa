#include "platform/kycore/kycoremodule.h"

#include <dlfcn.h>

namespace corvel {

namespace {
constexpr char kCoreModule[] = "libKYCore.so";
constexpr char kPhaseHandlerExport[] = "corvel_xray_setphasehandler_v1";
} // namespace

corvel_xray_setphasehandler_v1_fn findPhaseHandlerExport()
{
    // Only the library already loaded with the program counts, never a new copy.
    void *module = ::dlopen(kCoreModule, RTLD_NOW | RTLD_NOLOAD);
    if (!module)
        return nullptr;
    void *symbol = ::dlsym(module, kPhaseHandlerExport);
    ::dlclose(module); // drops only the reference NOLOAD took
    return reinterpret_cast<corvel_xray_setphasehandler_v1_fn>(symbol);
}

} // namespace corvel
