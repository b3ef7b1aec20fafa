/*
 * Implements what the server record kinds share: the container map, the choice of DNS servers and
 * the JSON form of the common members. The readers of the derived kinds call readCommon before
 * they compute a display name, and their writers start from writeCommon. Containers are keyed by
 * type, so a server holds at most one of each.
 */
#include "common/model/serverconfig.h"

#include <QJsonArray>

#include "common/core/containerprops.h"
#include "common/model/jsonfields.h"
#include "common/utils/networkutilities.h"

namespace corvel {

namespace {

QString usableOr(const QString &address, const QString &fallback)
{
    return NetworkUtilities::isIpv4Address(address) ? address : fallback;
}

} // namespace

ContainerConfig ServerConfig::containerConfig(DockerContainer container) const
{
    return containers.value(container);
}

void ServerConfig::setContainerConfig(DockerContainer container, const ContainerConfig &config)
{
    // Replaces an entry already held under this key. writeCommon writes the values without their
    // keys, so config.container has to name the same container for the entry to survive a write
    // and a read.
    containers.insert(container, config);
}

void ServerConfig::clearClientConfig(DockerContainer container)
{
    if (ContainerProps::containerService(container) == ServiceType::Other)
        return;
    // A lookup with find() adds nothing when the server lacks the container, where operator[]
    // would insert an empty entry.
    const auto it = containers.find(container);
    if (it != containers.end())
        it->protocolConfig.clearClientConfig();
}

QPair<QString, QString> ServerConfig::dnsServers(const QString &primaryFallback,
                                                 const QString &secondaryFallback) const
{
    // Each address is judged on its own: a valid "dns1" with an empty "dns2" gives the record's
    // primary and the fallback secondary. The fallbacks are returned unchecked.
    return {usableOr(dns1, primaryFallback), usableOr(dns2, secondaryFallback)};
}

void ServerConfig::readCommon(const QJsonObject &record)
{
    description = jsonfield::text(record, "description");
    hostName = jsonfield::text(record, "hostName");
    dns1 = jsonfield::text(record, "dns1");
    dns2 = jsonfield::text(record, "dns2");
    defaultContainer = ContainerProps::containerFromString(jsonfield::text(record, "defaultContainer"));

    // Reading replaces containers held before instead of merging with them.
    containers.clear();
    const QJsonArray array = record.value(QLatin1String("containers")).toArray();
    for (const QJsonValue &element : array) {
        const ContainerConfig config = ContainerConfig::fromJson(element.toObject());
        // Elements that name no known container (not objects, unknown or
        // missing ids) hold nothing this client can use or write back.
        if (config.container == DockerContainer::None)
            continue;
        // When two elements name the same container, the later one wins.
        containers.insert(config.container, config);
    }
}

void ServerConfig::writeCommon(QJsonObject &record) const
{
    jsonfield::putText(record, "description", description);
    jsonfield::putText(record, "hostName", hostName);
    jsonfield::putText(record, "dns1", dns1);
    jsonfield::putText(record, "dns2", dns2);
    if (defaultContainer != DockerContainer::None)
        record.insert(QLatin1String("defaultContainer"), ContainerProps::containerToString(defaultContainer));
    if (!containers.isEmpty()) {
        QJsonArray array;
        for (const ContainerConfig &config : containers)
            array.append(config.toJson());
        record.insert(QLatin1String("containers"), array);
    }
}

} // namespace corvel
