/*
 * Decides whether the calling process may change anything: it must be an administrator running the
 * installed tool from its own folder. Each check that fails raises its own stage, and passing them
 * all returns silently.
 */
#include "tools/owned-tap/callercheck.h"

#include "platform/machine/finalpath.h"
#include "tools/owned-tap/stageerror.h"

namespace corvel::ownedtap {

std::string ownedAppDirectory(const OwnedTapMachine &machine)
{
    if (machine.programFilesFolder.empty())
        raiseStage("program-files");
    return machine.programFilesFolder + "/KestrelYard";
}

std::string resolveFinalPath(const std::string &path)
{
    platform::Result<std::string> finalPath = platform::finalPathOf(path, maxPathCharacters);
    if (finalPath)
        return std::move(finalPath).value();
    // The failing call picks the stage, which keeps a path that cannot be opened apart from one
    // that opens but cannot be resolved.
    raiseStage(finalPath.failure().call() == "open" ? "open-owned-path" : "resolve-owned-path", finalPath.failure());
}

void requireInstalledAdminCaller(const OwnedTapMachine &machine)
{
    if (!machine.isAdministrator || !machine.isAdministrator())
        raiseStage("administrator-required");
    std::string module;
    const std::size_t length = machine.modulePath ? machine.modulePath(maxPathCharacters, module) : 0;
    // Zero covers both a missing modulePath function and a failed one; a length at the limit is
    // refused as well.
    if (length == 0 || length >= maxPathCharacters)
        raiseStage("helper-location");
    const std::string directory = ownedAppDirectory(machine);
    // Paths are compared exactly: this file system tells case apart, so a
    // folder differing only in case is another folder.
    if (resolveFinalPath(directory) != directory
        || resolveFinalPath(module) != directory + "/" + ownedToolFileName)
        raiseStage("installed-helper-required");
}

} // namespace corvel::ownedtap
