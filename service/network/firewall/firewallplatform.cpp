#include "service/network/firewall/firewallplatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkInterface>
#include <QStandardPaths>

#include "platform/firewall/inmemoryfilterengine.h"
#include "platform/firewall/nftablesfilterengine.h"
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
// Whether the process shares the network namespace of the machine's first
// process, that is the machine's own network.
bool inMachineNetwork()
{
    struct stat own {}, machine {};
    if (::stat("/proc/self/ns/net", &own) != 0 || ::stat("/proc/1/ns/net", &machine) != 0)
        return true;
    return own.st_ino == machine.st_ino && own.st_dev == machine.st_dev;
}
#endif

std::shared_ptr<FilterEngine> systemEngine()
{
    const QString sublayerState = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                                          .filePath(QStringLiteral("filter-engine-sublayers.json"));
#if KY_TEST_HOOKS
    // Test builds only: a test judges the running service's traffic decisions
    // from this file; and a test build never filters the machine it runs on,
    // only a network namespace of a test's own.
    const QString tableFile = KY_TEST_HOOK_SETTING("KY_FILTER_TABLE_FILE");
    if (!tableFile.isEmpty() || inMachineNetwork()) {
        const auto engine = std::make_shared<InMemoryFilterEngine>(sublayerState);
        engine->setTableFile(tableFile);
        return engine;
    }
#endif
    return std::make_shared<NftablesFilterEngine>(sublayerState, NftablesLoader::system());
}

} // namespace

FirewallPlatform FirewallPlatform::system()
{
    static std::shared_ptr<FilterEngine> engine = systemEngine();
    return { engine, [] { return QCoreApplication::applicationFilePath(); }, systemLoopbackInterfaces };
}

} // namespace corvel
