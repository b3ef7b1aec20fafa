#pragma once

#include "tests/support/buildpathtable.h"

#include <QString>
#include <QtGlobal>

#include <cstring>

namespace ky::test {

// The registered path named `name`, or null when this program was given none.
inline const char *findBuildPath(const char *name)
{
    for (const BuildPathTable *table = registeredBuildPaths(); table; table = table->next) {
        for (const BuildPathEntry *entry = table->begin; entry != table->end; ++entry) {
            if (std::strcmp(entry->name, name) == 0)
                return entry->path;
        }
    }
    return nullptr;
}

inline bool hasBuildPath(const char *name)
{
    return findBuildPath(name) != nullptr;
}

// A program or file of this build folder that the target was given with
// ky_test_build_paths(<target> NAME ...) in its CMakeLists.txt. An unknown
// name is a fault of the build description, so it stops the program.
inline QString buildPath(const char *name)
{
    const char *path = findBuildPath(name);
    if (!path)
        qFatal("No build path %s: give it to the target with ky_test_build_paths", name);
    return QString::fromUtf8(path);
}

} // namespace ky::test
