#include "service/network/firewall/firewallplatform.h"

#include "platform/firewall/standinnftables.h"
#if KY_TEST_HOOKS
#include "tests/hooks/testhooks.h"
#endif

#include <sys/stat.h>

namespace corvel {

namespace {

#if KY_TEST_HOOKS
// Whether the process runs in the named network namespace, one a test made.
bool inTestNetwork(const QString &namespaceName)
{
    if (namespaceName.isEmpty() || namespaceName.contains(u'/'))
        return false;
    struct stat own {}, named {};
    return ::stat("/proc/self/ns/net", &own) == 0
        && ::stat(QStringLiteral("/run/netns/%1").arg(namespaceName).toLocal8Bit().constData(), &named) == 0
        && own.st_ino == named.st_ino && own.st_dev == named.st_dev;
}
#endif

std::shared_ptr<NftablesLoader> systemNftables()
{
#if KY_TEST_HOOKS
    // Test builds only: a test judges the running service's traffic decisions
    // from this file; and a test build never filters the machine it runs on,
    // only the network namespace a test made and names.
    const QString tableFile = testHookSetting("KY_FILTER_TABLE_FILE");
    if (!tableFile.isEmpty() || !inTestNetwork(testHookSetting("KY_FIREWALL_NETNS")))
        return standinNftables(tableFile);
#endif
    return NftablesLoader::system();
}

} // namespace

FirewallPlatform FirewallPlatform::system()
{
    static const std::shared_ptr<NftablesLoader> nftables = systemNftables();
    return { nftables };
}

} // namespace corvel
