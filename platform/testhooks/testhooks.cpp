#include "platform/testhooks/testhooks.h"

namespace corvel {

bool testHooksBuilt()
{
    return KY_TEST_HOOKS != 0;
}

QString testHookSetting([[maybe_unused]] const char *name)
{
#if KY_TEST_HOOKS
    return qEnvironmentVariable(name);
#else
    return {};
#endif
}

} // namespace corvel
