#pragma once

#include <QString>

// KY_TEST_HOOK_SETTING("KY_FILTER_TABLE_FILE"): the value of a test-only
// environment setting in the test build. In the product build (and wherever
// KY_TEST_HOOKS is not set) it is an empty text: the name is not even in the
// program and the environment is never read.
#if KY_TEST_HOOKS
#define KY_TEST_HOOK_SETTING(name) qEnvironmentVariable(name)
#else
#define KY_TEST_HOOK_SETTING(name) QString()
#endif
