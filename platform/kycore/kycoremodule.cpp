/*
 * Loads the proxy-core library and gathers its exports into a table of function pointers. A
 * required export that is missing ends the load with the failed call and the loader's own words;
 * an optional one stays null in the table.
 */
#include "platform/kycore/kycoremodule.h"

#include <dlfcn.h>

namespace corvel {

namespace {

// dlerror hands out a message once and then forgets it, so it is copied at once.
std::string loaderWords()
{
    const char *words = ::dlerror();
    return words ? std::string(words) : std::string("no reason given");
}

// Finds the export `name` into `slot`; a missing optional export leaves it null.
template<typename Function>
bool findExport(void *library, const char *name, Function &slot, bool optional, std::string &failedCall, std::string &words)
{
    ::dlerror();
    slot = reinterpret_cast<Function>(::dlsym(library, name));
    if (slot || optional)
        return true;
    // Names the symbol too, as in "dlsym corvel_xray_start".
    failedCall = std::string("dlsym ") + name;
    words = loaderWords();
    return false;
}

} // namespace

platform::Result<KyCoreExports> loadKyCoreModule(const std::string &path)
{
    // RTLD_NODELETE: a later dlclose never unloads what the core's threads run.
    void *library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library)
        return platform::Failure::refused("dlopen", loaderWords());

    KyCoreExports exports;
    std::string failedCall;
    std::string words;
    // The chain stops at the first missing required export, so failedCall and words describe that
    // one.
    const bool found = findExport(library, "corvel_xray_configure", exports.configure, false, failedCall, words)
            && findExport(library, "corvel_xray_start", exports.start, false, failedCall, words)
            && findExport(library, "corvel_xray_stop", exports.stop, false, failedCall, words)
            && findExport(library, "corvel_xray_setsockcallback", exports.setSocketCallback, false, failedCall, words)
            && findExport(library, "corvel_xray_setloghandler", exports.setLogHandler, false, failedCall, words)
            && findExport(library, "corvel_xray_free", exports.release, false, failedCall, words)
            && findExport(library, "corvel_xray_setphasehandler_v1", exports.setPhaseHandler, true, failedCall, words)
            && findExport(library, "corvel_xray_reports_v1", exports.reports, true, failedCall, words);
    if (!found) {
        ::dlclose(library);
        // The words were read before dlclose, which could replace the loader's message.
        return platform::Failure::refused(failedCall, words);
    }
    // The library stays open, as the pointers lead into it.
    return exports;
}

} // namespace corvel
