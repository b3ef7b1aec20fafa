/*
 * Reads CLOCK_BOOTTIME in whole milliseconds: 5 s and 1999999 ns give 5001; failure gives 0.
 */
#include "platform/system/bootclock.h"

#include <time.h>

namespace corvel::platform {

double bootMilliseconds()
{
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return 0;
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec / 1000000);
}

} // namespace corvel::platform
