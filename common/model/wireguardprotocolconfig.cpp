/*
 * Converts a WireGuard record, made of server settings and an optional client part, to and from
 * one JSON object. Reading hands the same object to both parts. Writing starts with the object the
 * server part returns and then adds the client part to it.
 */
#include "common/model/wireguardprotocolconfig.h"

#include <array>

#include "common/model/cwgobfuscationvalues.h"
#include "common/model/jsonfields.h"

namespace corvel {

namespace {

const std::array<jsonfield::TextKey<WireGuardServerConfig>, 5> kWireGuardServerKeys = {{
    {"port", &WireGuardServerConfig::port},
    {"transport_proto", &WireGuardServerConfig::transportProto},
    {"subnet_address", &WireGuardServerConfig::subnetAddress},
    {"subnet_mask", &WireGuardServerConfig::subnetMask},
    {"subnet_cidr", &WireGuardServerConfig::subnetCidr},
}};

} // namespace

WireGuardServerConfig WireGuardServerConfig::fromJson(const QJsonObject &object)
{
    WireGuardServerConfig config;
    jsonfield::readTexts(config, object, kWireGuardServerKeys);
    config.isThirdPartyConfig = object.value(QLatin1String("isThirdPartyConfig")).toBool(false);
    return config;
}

QJsonObject WireGuardServerConfig::toJson() const
{
    QJsonObject object;
    jsonfield::writeTexts(*this, object, kWireGuardServerKeys);
    jsonfield::putTrue(object, "isThirdPartyConfig", isThirdPartyConfig);
    return object;
}

WireGuardClientConfig WireGuardClientConfig::fromJson(const QJsonObject &object)
{
    WireGuardClientConfig config;
    config.readBase(object);
    // Only the keys that cwgExtraInterfaceKeys lists are picked up. A number stored under one of
    // them reads as an empty text and is dropped, so the map gains no empty values here.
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
    // The map is written without checking its keys against the list. It comes after writeBase, so
    // an entry with the same key as a base field would replace that field's value.
    for (auto it = cwgExtraSettings.cbegin(); it != cwgExtraSettings.cend(); ++it) {
        if (!it.value().isEmpty())
            object.insert(it.key(), it.value());
    }
    jsonfield::putTrue(object, "isObfuscationEnabled", isObfuscationEnabled);
    return object;
}

WireGuardProtocolConfig WireGuardProtocolConfig::fromJson(const QJsonObject &object)
{
    // The order of the two values must follow the member order in the struct, since this is
    // aggregate initialisation.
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
    // The texts are compared exactly, without a default: an empty port differs from any port
    // written out. Subnet mask, CIDR, transport protocol and the client part are ignored.
    return serverConfig.port == other.serverConfig.port
        && serverConfig.subnetAddress == other.serverConfig.subnetAddress;
}

} // namespace corvel
