/*
 * Maps OpenVPN settings between JSON and the structs, with the server settings and an optional
 * client part sharing one object. Text fields go both ways through one key table per struct, so a
 * further text setting needs one table row, while booleans are handled by hand because their
 * defaults differ. A separate comparison tells whether two configurations agree on a chosen subset
 * of the server settings.
 */
#include "common/model/openvpnprotocolconfig.h"

#include <array>

#include "common/model/jsonfields.h"

namespace corvel {

namespace {

// The array size must follow the number of rows: a larger size leaves value-initialized rows at
// the end.
const std::array<jsonfield::TextKey<OpenVpnServerConfig>, 9> kOpenVpnServerKeys = {{
    {"port", &OpenVpnServerConfig::port},
    {"transport_proto", &OpenVpnServerConfig::transportProto},
    {"subnet_address", &OpenVpnServerConfig::subnetAddress},
    {"subnet_mask", &OpenVpnServerConfig::subnetMask},
    {"subnet_cidr", &OpenVpnServerConfig::subnetCidr},
    {"cipher", &OpenVpnServerConfig::cipher},
    {"hash", &OpenVpnServerConfig::hash},
    {"additional_client_config", &OpenVpnServerConfig::additionalClientConfig},
    {"additional_server_config", &OpenVpnServerConfig::additionalServerConfig},
}};

const std::array<jsonfield::TextKey<OpenVpnClientConfig>, 2> kOpenVpnClientKeys = {{
    {"config", &OpenVpnClientConfig::nativeConfig},
    {"clientId", &OpenVpnClientConfig::clientId},
}};

} // namespace

OpenVpnServerConfig OpenVpnServerConfig::fromJson(const QJsonObject &object)
{
    OpenVpnServerConfig config;
    jsonfield::readTexts(config, object, kOpenVpnServerKeys);
    config.ncpDisable = object.value(QLatin1String("ncp_disable")).toBool(false);
    // Unlike the other two flags, a missing or non-boolean value reads as true here, matching the
    // struct default.
    config.tlsAuth = object.value(QLatin1String("tls_auth")).toBool(true);
    config.isThirdPartyConfig = object.value(QLatin1String("isThirdPartyConfig")).toBool(false);
    return config;
}

QJsonObject OpenVpnServerConfig::toJson() const
{
    QJsonObject object;
    jsonfield::writeTexts(*this, object, kOpenVpnServerKeys);
    jsonfield::putTrue(object, "ncp_disable", ncpDisable);
    if (!tlsAuth)
        object.insert(QLatin1String("tls_auth"), false);
    jsonfield::putTrue(object, "isThirdPartyConfig", isThirdPartyConfig);
    return object;
}

OpenVpnClientConfig OpenVpnClientConfig::fromJson(const QJsonObject &object)
{
    OpenVpnClientConfig config;
    jsonfield::readTexts(config, object, kOpenVpnClientKeys);
    config.blockOutsideDns = object.value(QLatin1String("block_outside_dns")).toBool(false);
    return config;
}

QJsonObject OpenVpnClientConfig::toJson() const
{
    QJsonObject object;
    jsonfield::writeTexts(*this, object, kOpenVpnClientKeys);
    object.insert(QLatin1String("block_outside_dns"), blockOutsideDns);
    return object;
}

OpenVpnProtocolConfig OpenVpnProtocolConfig::fromJson(const QJsonObject &object)
{
    return {OpenVpnServerConfig::fromJson(object), jsonfield::readClientPart<OpenVpnClientConfig>(object)};
}

QJsonObject OpenVpnProtocolConfig::toJson() const
{
    // The server object comes first because the client part is then added into it.
    QJsonObject object = serverConfig.toJson();
    jsonfield::writeClientPart(object, clientConfig);
    return object;
}

// Narrower than operator==: the mask, the CIDR, the additional client config, the third-party flag
// and the client part are left out. Two configurations that differ only in subnetCidr, "24"
// against "16", are equal here but unequal under operator==.
bool OpenVpnProtocolConfig::hasEqualServerSettings(const OpenVpnProtocolConfig &other) const
{
    const OpenVpnServerConfig &a = serverConfig;
    const OpenVpnServerConfig &b = other.serverConfig;
    return a.port == b.port && a.transportProto == b.transportProto && a.subnetAddress == b.subnetAddress
        && a.cipher == b.cipher && a.hash == b.hash && a.ncpDisable == b.ncpDisable && a.tlsAuth == b.tlsAuth
        && a.additionalServerConfig == b.additionalServerConfig;
}

} // namespace corvel
