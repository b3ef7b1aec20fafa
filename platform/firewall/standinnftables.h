#pragma once

#include <QString>

#include <memory>

#include "platform/firewall/nftablesloader.h"

namespace corvel {

#if KY_TEST_HOOKS
// The test build's nftables for a service that may not filter the machine it
// runs on: the tests' in-memory stand-in (tests/doubles/platform/firewall,
// which defines this and which only the test build links), whose table is
// kept in tableFile (empty: nowhere) as the kernel keeps it past the process.
// The product build declares none of it.
std::shared_ptr<NftablesLoader> standinNftables(const QString &tableFile);
#endif

} // namespace corvel
