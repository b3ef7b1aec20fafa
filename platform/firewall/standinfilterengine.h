#pragma once

#include <QString>

#include <memory>

#include "platform/firewall/filterengine.h"

namespace corvel {

#if KY_TEST_HOOKS
// The test build's engine for a service that may not filter the machine it
// runs on: the tests' in-memory stand-in (tests/doubles/platform/firewall,
// which defines this and which only the test build links), its table
// rewritten to tableFile after every change (empty: never). The product
// build declares none of it.
std::shared_ptr<FilterEngine> standinFilterEngine(const QString &sublayerStateFile, const QString &tableFile);
#endif

} // namespace corvel
