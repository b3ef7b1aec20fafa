/*
 * Answers two folder paths from macros the build has to define.
 */
#include "platform/machine/knownfolders.h"

namespace corvel::platform {

std::string programFilesFolder()
{
    return KY_PROGRAM_FILES_DIR;
}

std::string machineLockFolder()
{
    return KY_MACHINE_LOCK_DIR;
}

} // namespace corvel::platform
