#include "common/model/serverconfigtype.h"

#include <QJsonArray>

#include "common/model/selfhostedserverconfig.h"

namespace corvel {

namespace {

// A container that came from another provider's client configuration.
bool holdsThirdPartyContainer(const QJsonObject &record)
{
    const QJsonArray containers = record.value(QLatin1String("containers")).toArray();
    for (const QJsonValue &element : containers) {
        const QJsonObject container = element.toObject();
        for (auto it = container.constBegin(); it != container.constEnd(); ++it) {
            if (it.key() == QLatin1String("container"))
                continue;
            const QJsonValue flag = it.value().toObject().value(QLatin1String("isThirdPartyConfig"));
            if (flag.isBool() && flag.toBool())
                return true;
        }
    }
    return false;
}

} // namespace

ServerConfigType getConfigType(const QJsonObject &record)
{
    const int version = record.value(QLatin1String("config_version")).toInt(0);
    if (version == 1)
        return ServerConfigType::LegacyApiV1;
    if (version == 2) {
        const QString serviceType =
            record.value(QLatin1String("api_config")).toObject().value(QLatin1String("service_type")).toString();
        if (serviceType == QLatin1String("corvel-premium"))
            return ServerConfigType::ApiV2Premium;
        if (serviceType == QLatin1String("corvel-free"))
            return ServerConfigType::ApiV2Free;
        if (serviceType == QLatin1String("external-premium"))
            return ServerConfigType::ApiV2ExternalPremium;
    }
    if (holdsThirdPartyContainer(record))
        return ServerConfigType::ThirdParty;
    return SelfHostedServerConfig::hasCredentials(record) ? ServerConfigType::SelfHosted : ServerConfigType::Native;
}

bool isApiV2ConfigType(ServerConfigType type)
{
    return type == ServerConfigType::ApiV2Free || type == ServerConfigType::ApiV2Premium
        || type == ServerConfigType::ApiV2ExternalPremium;
}

bool isLegacyApiConfigType(ServerConfigType type)
{
    return type == ServerConfigType::LegacyApiV1Other || type == ServerConfigType::LegacyApiV1;
}

bool isApiConfig(const QJsonObject &record)
{
    const int version = record.value(QLatin1String("config_version")).toInt(0);
    return version == 1 || version == 2;
}

} // namespace corvel
