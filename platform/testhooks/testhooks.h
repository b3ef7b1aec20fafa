#pragma once

#include <QString>

namespace corvel {

// True in the test build, which reads the settings below.
bool testHooksBuilt();

// The value of a test-only environment setting ("KY_FILTER_TABLE_FILE"...);
// always empty in the product build, whatever the environment holds.
QString testHookSetting(const char *name);

} // namespace corvel
