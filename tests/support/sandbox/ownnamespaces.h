#pragma once

#include <functional>
#include <string>
#include <vector>

// What a run keeps to itself: a fresh tmpfs over each of these folders, and
// "/tmp/<name>-<pid>", which becomes its TMPDIR. The kept folders that lie
// inside a private one (the run's checkout, say) stay visible at their paths.
struct OwnNamespaces
{
    std::string name;
    std::vector<std::string> privateFolders;
    std::vector<std::string> keptFolders;
};

// Runs work in a pid and mount namespace of its own, as the first process of
// its pid namespace: when it ends, for whatever reason, the kernel ends every
// process it left, and its mounts go with it. Inside, /proc shows that pid
// namespace and the private folders are fresh and empty; nothing written
// there is seen outside or outlives the run. Mount points that did not exist
// are made before and removed after.
//
// When the namespaces cannot be made, work runs all the same with the reason
// (refused is not empty) and must then touch none of those folders. Returns
// work's exit code.
//
// Call it before any thread starts: the parent only waits, forwards SIGTERM
// and SIGHUP, and leaves SIGINT to the terminal, which sends it to the run too.
int runInOwnNamespaces(const OwnNamespaces &own, const std::function<int(const std::string &refused)> &work);
