/*
 * Keeps one process-wide flag, false at first, which nothing here clears once it is set.
 */
#include "platform/shell/foregroundpermission.h"

#include <atomic>

namespace corvel::platform {

namespace {
std::atomic<bool> g_allowed = false;
}

void allowAnyProcessToSetForeground()
{
    g_allowed = true;
}

bool anyProcessMaySetForeground()
{
    return g_allowed;
}

} // namespace corvel::platform
