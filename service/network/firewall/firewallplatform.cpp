#include "service/network/firewall/firewallplatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkInterface>
#include <QStandardPaths>

#include "platform/firewall/inmemoryfilterengine.h"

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

FirewallPlatform FirewallPlatform::system()
{
    static const std::shared_ptr<FilterEngine> engine = std::make_shared<InMemoryFilterEngine>(
            QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                    .filePath(QStringLiteral("filter-engine-sublayers.json")));
    return { engine, [] { return QCoreApplication::applicationFilePath(); }, systemLoopbackInterfaces };
}

} // namespace corvel
