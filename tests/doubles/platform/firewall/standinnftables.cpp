/*
 * Supplies the nftables loader kept in memory, with its ruleset kept in the given file.
 */
#include "platform/firewall/standinnftables.h"

#include "tests/doubles/platform/firewall/inmemorynftables.h"

namespace corvel {

std::shared_ptr<NftablesLoader> standinNftables(const QString &tableFile)
{
    return std::make_shared<InMemoryNftables>(tableFile);
}

} // namespace corvel
