#pragma once

#include <QString>

// The test build's own settings, read from the environment. The test build
// composes them into the product's code: a library that links ky_test_hooks
// (only inside if(KY_ACCEPTANCE_HOOKS)) is compiled with KY_TEST_HOOKS, and
// its code reads a setting only inside #if KY_TEST_HOOKS. The product build
// neither links nor includes this folder: its programs hold no name of these
// settings and read none, whatever their environment holds.
namespace corvel {

inline QString testHookSetting(const char *name)
{
    return qEnvironmentVariable(name);
}

} // namespace corvel
