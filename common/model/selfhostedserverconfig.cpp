/*
 * Converts a self-hosted record between JSON and its typed form and hands out the SSH login it
 * holds. The common members go through the base class in both directions; only the user name,
 * password and port are handled here. RecordSummary::kind() uses the same static credential test,
 * so classifier and typed view agree on what a usable login is.
 */
#include "common/model/selfhostedserverconfig.h"

#include "common/model/jsonfields.h"

namespace corvel {

namespace {

int storedPort(const QJsonObject &record)
{
    return record.value(QLatin1String("port")).toInt(0);
}

} // namespace

SelfHostedServerConfig SelfHostedServerConfig::fromJson(const QJsonObject &record)
{
    SelfHostedServerConfig config;
    config.readCommon(record);
    config.userName = jsonfield::text(record, "userName");
    config.password = jsonfield::text(record, "password");
    config.port = storedPort(record);
    // Must follow readCommon, which fills the description and host name this picks from.
    config.displayName = config.descriptionOrHostName();
    return config;
}

QJsonObject SelfHostedServerConfig::toJson() const
{
    QJsonObject record;
    writeCommon(record);
    jsonfield::putText(record, "userName", userName);
    jsonfield::putText(record, "password", password);
    jsonfield::putPositive(record, "port", port);
    return record;
}

ServerCredentials SelfHostedServerConfig::credentials() const
{
    // The port is passed on as stored, so a 0 replaces the default of 22 in ServerCredentials.
    return ServerCredentials{hostName, userName, password, port};
}

bool SelfHostedServerConfig::hasCredentials() const
{
    return hasCredentials(userName, password, port);
}

bool SelfHostedServerConfig::hasCredentials(const QString &userName, const QString &password, int port)
{
    return !userName.isEmpty() && !password.isEmpty() && port > 0;
}

QPair<QString, QString> SelfHostedServerConfig::dnsServers(bool useFamilyResolver, const QString &primaryFallback,
                                                           const QString &secondaryFallback) const
{
    // Only the primary fallback is swapped, so a valid "dns1" in the record still wins.
    const bool familyResolverStandsIn = useFamilyResolver && hasContainer(DockerContainer::Dns);
    return ServerConfig::dnsServers(
        familyResolverStandsIn ? QString::fromLatin1(kFamilyResolverAddress) : primaryFallback, secondaryFallback);
}

} // namespace corvel
