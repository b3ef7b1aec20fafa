#pragma once

#include <string>
#include <vector>

// Lays a fresh tmpfs (mode 0755, mount flags `flags`) over each folder in
// the calling process's mount namespace. Each kept folder that lies inside
// one of them is bound back at its own path, so the run's checkout, build
// tree and home stay reachable wherever they live (/tmp, /var/tmp, /opt ...).
// Folders must exist; a kept folder that does not exist is left out.
// Returns why a step failed, naming the call and its errno, else empty.
std::string layPrivateFolders(const std::vector<std::string> &folders, const std::vector<std::string> &kept,
                              unsigned long flags);

// The folders a test run works from: its source and build trees (KY_SOURCE_DIR
// and KY_BUILD_DIR, which CTest sets), its working folder, its program's
// folder, HOME and XDG_RUNTIME_DIR; what is not set is left out.
std::vector<std::string> testRunFolders();
