#include "platform/kycore/kycore.h"

// A library with the first export of the core and none after it.
char *corvel_xray_configure(const char *)
{
    return nullptr;
}
