#include "common/model/wireguardprotocolconfig.h"

#include <array>

#include "common/model/cwgobfuscationvalues.h"
#include "common/model/jsonfields.h"

namespace corvel {

namespace {

using S = WireGuardServerConfig;
const std::array<jsonfield::TextKey<S>, 5> kServerKeys = {{
    {"port", &S::port},
    {"transport_proto", &S::transportProto},
    {"subnet_address", &S::subnetAddress},
    {"subnet_mask", &S::subnetMask},
    {"subnet_cidr", &S::subnetCidr},
}};

} // namespace

WireGuardServerConfig WireGuardServerConfig::fromJson(const QJsonObject &object)
{
    WireGuardServerConfig config;
    jsonfield::readTexts(config, object, kServerKeys);
    config.isThirdPartyConfig = object.value(QLatin1String("isThirdPartyConfig")).toBool(false);
    return config;
}

QJsonObject WireGuardServerConfig::toJson() const
{
    QJsonObject object;
    jsonfield::writeTexts(*this, object, kServerKeys);
    jsonfield::putTrue(object, "isThirdPartyConfig", isThirdPartyConfig);
    return object;
}

WireGuardClientConfig WireGuardClientConfig::fromJson(const QJsonObject &object)
{
    WireGuardClientConfig config;
    config.readBase(object);
    for (const QString &key : cwgExtraInterfaceKeys()) {
        const QString value = object.value(key).toString();
        if (!value.isEmpty())
            config.cwgExtraSettings.insert(key, value);
    }
    config.isObfuscationEnabled = object.value(QLatin1String("isObfuscationEnabled")).toBool(false);
    return config;
}

QJsonObject WireGuardClientConfig::toJson() const
{
    QJsonObject object;
    writeBase(object);
    for (auto it = cwgExtraSettings.cbegin(); it != cwgExtraSettings.cend(); ++it) {
        if (!it.value().isEmpty())
            object.insert(it.key(), it.value());
    }
    jsonfield::putTrue(object, "isObfuscationEnabled", isObfuscationEnabled);
    return object;
}

WireGuardProtocolConfig WireGuardProtocolConfig::fromJson(const QJsonObject &object)
{
    return {WireGuardServerConfig::fromJson(object), jsonfield::readClientPart<WireGuardClientConfig>(object)};
}

QJsonObject WireGuardProtocolConfig::toJson() const
{
    QJsonObject object = serverConfig.toJson();
    jsonfield::writeClientPart(object, clientConfig);
    return object;
}

bool WireGuardProtocolConfig::hasEqualServerSettings(const WireGuardProtocolConfig &other) const
{
    return serverConfig.port == other.serverConfig.port
        && serverConfig.subnetAddress == other.serverConfig.subnetAddress;
}

} // namespace corvel
