/*
 * Tells root from other users by the process's effective user id.
 */
#include "platform/machine/callerprivilege.h"

#include <unistd.h>

namespace corvel::platform {

bool callerIsAdministrator()
{
    return ::geteuid() == 0;
}

} // namespace corvel::platform
