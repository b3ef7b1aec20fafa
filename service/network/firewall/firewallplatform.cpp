#include "service/network/firewall/firewallplatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkInterface>
#include <QStandardPaths>

#include "platform/firewall/inmemoryfilterengine.h"
#include "platform/testhooks/testhooks.h"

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

std::shared_ptr<FilterEngine> systemEngine()
{
    const auto engine = std::make_shared<InMemoryFilterEngine>(
            QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                    .filePath(QStringLiteral("filter-engine-sublayers.json")));
    // Test builds only: a test judges the running service's traffic decisions
    // from this file.
    engine->setTableFile(KY_TEST_HOOK_SETTING("KY_FILTER_TABLE_FILE"));
    return engine;
}

} // namespace

FirewallPlatform FirewallPlatform::system()
{
    static const std::shared_ptr<FilterEngine> engine = systemEngine();
    return { engine, [] { return QCoreApplication::applicationFilePath(); }, systemLoopbackInterfaces };
}

} // namespace corvel
