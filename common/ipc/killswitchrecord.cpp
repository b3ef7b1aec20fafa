/*
 * Cuts a connection's configuration down to the keys the service reads, so that nothing else in it
 * is passed on. Both functions build their record with one helper that copies listed keys under
 * the same names, and peerTraffic then decides separately whether the site list goes along.
 */
#include "common/ipc/killswitchrecord.h"

#include <QLatin1StringView>

namespace corvel::killswitch_record {

namespace {

const QLatin1StringView kTypeKey("splitTunnelType");
constexpr int kAllSites = 0;

QJsonObject withKeys(const QJsonObject &configuration, std::initializer_list<QLatin1StringView> keys)
{
    QJsonObject record;
    for (const QLatin1StringView key : keys) {
        const QJsonValue value = configuration.value(key);
        // A key the configuration lacks stays out of the record, while one holding a JSON null is
        // copied.
        if (!value.isUndefined())
            record.insert(key, value);
    }
    return record;
}

} // namespace

QJsonObject peerTraffic(const QJsonObject &configuration)
{
    QJsonObject record = withKeys(configuration,
                                  { QLatin1StringView("vpnServer"), kTypeKey, QLatin1StringView("dns1"),
                                    QLatin1StringView("dns2"), QLatin1StringView("allowedDnsServers"),
                                    QLatin1StringView("vpnGateway"), QLatin1StringView("killSwitchOption"),
                                    QLatin1StringView("inetAdapterIndex"), QLatin1StringView("vpnAdapterIndex"),
                                    QLatin1StringView("splitTunnelApps") });
    // A tunnel for all sites leaves the site list unread.
    const QJsonValue type = configuration.value(kTypeKey);
    const QLatin1StringView sitesKey("splitTunnelSites");
    // Type 0 or no type leaves the sites out; type 1 with a site list copies it.
    if (!type.isUndefined() && type != QJsonValue(kAllSites) && configuration.contains(sitesKey))
        record.insert(sitesKey, configuration.value(sitesKey));
    return record;
}

QJsonObject killSwitch(const QJsonObject &configuration)
{
    return withKeys(configuration, { kTypeKey });
}

} // namespace corvel::killswitch_record
