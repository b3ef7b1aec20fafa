#include "service/network/firewall/firewallplatform.h"

#include <QDir>
#include <QNetworkInterface>

#include "platform/firewall/nftablesfilterengine.h"
#include "platform/firewall/standinfilterengine.h"
#include "platform/installation/installationlayout.h"
#include "platform/testhooks/testhooks.h"

#include <sys/stat.h>

namespace corvel {

QList<NetworkInterfaceRow> systemLoopbackInterfaces()
{
    QList<NetworkInterfaceRow> loopbacks;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const std::optional<NetworkInterfaceRow> row = RouteTable::system().interfaceRow(quint32(interface.index()));
        if (row && row->type == iftype::kSoftwareLoopback)
            loopbacks.append(*row);
    }
    return loopbacks;
}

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

std::shared_ptr<FilterEngine> systemEngine()
{
    const QString sublayerState = QDir(InstallationLayout::machineDataFolder())
                                          .filePath(QString::fromLatin1(FirewallPlatform::kFilterBookFileName));
#if KY_TEST_HOOKS
    // Test builds only: a test judges the running service's traffic decisions
    // from this file; and a test build never filters the machine it runs on,
    // only the network namespace a test made and names.
    const QString tableFile = KY_TEST_HOOK_SETTING("KY_FILTER_TABLE_FILE");
    if (!tableFile.isEmpty() || !inTestNetwork(KY_TEST_HOOK_SETTING("KY_FIREWALL_NETNS")))
        return standinFilterEngine(sublayerState, tableFile);
#endif
    return std::make_shared<NftablesFilterEngine>(sublayerState, NftablesLoader::system());
}

} // namespace

FirewallPlatform FirewallPlatform::system()
{
    static std::shared_ptr<FilterEngine> engine = systemEngine();
    return { engine, systemLoopbackInterfaces };
}

} // namespace corvel
