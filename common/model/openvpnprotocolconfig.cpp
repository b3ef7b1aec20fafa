#include "common/model/openvpnprotocolconfig.h"

#include <array>

#include "common/model/jsonfields.h"

namespace corvel {

namespace {

using S = OpenVpnServerConfig;
const std::array<jsonfield::TextKey<S>, 9> kServerKeys = {{
    {"port", &S::port},
    {"transport_proto", &S::transportProto},
    {"subnet_address", &S::subnetAddress},
    {"subnet_mask", &S::subnetMask},
    {"subnet_cidr", &S::subnetCidr},
    {"cipher", &S::cipher},
    {"hash", &S::hash},
    {"additional_client_config", &S::additionalClientConfig},
    {"additional_server_config", &S::additionalServerConfig},
}};

using C = OpenVpnClientConfig;
const std::array<jsonfield::TextKey<C>, 2> kClientKeys = {{
    {"config", &C::nativeConfig},
    {"clientId", &C::clientId},
}};

} // namespace

OpenVpnServerConfig OpenVpnServerConfig::fromJson(const QJsonObject &object)
{
    OpenVpnServerConfig config;
    jsonfield::readTexts(config, object, kServerKeys);
    config.ncpDisable = object.value(QLatin1String("ncp_disable")).toBool(false);
    config.tlsAuth = object.value(QLatin1String("tls_auth")).toBool(true);
    config.isThirdPartyConfig = object.value(QLatin1String("isThirdPartyConfig")).toBool(false);
    return config;
}

QJsonObject OpenVpnServerConfig::toJson() const
{
    QJsonObject object;
    jsonfield::writeTexts(*this, object, kServerKeys);
    jsonfield::putTrue(object, "ncp_disable", ncpDisable);
    if (!tlsAuth)
        object.insert(QLatin1String("tls_auth"), false);
    jsonfield::putTrue(object, "isThirdPartyConfig", isThirdPartyConfig);
    return object;
}

OpenVpnClientConfig OpenVpnClientConfig::fromJson(const QJsonObject &object)
{
    OpenVpnClientConfig config;
    jsonfield::readTexts(config, object, kClientKeys);
    config.blockOutsideDns = object.value(QLatin1String("block_outside_dns")).toBool(false);
    return config;
}

QJsonObject OpenVpnClientConfig::toJson() const
{
    QJsonObject object;
    jsonfield::writeTexts(*this, object, kClientKeys);
    object.insert(QLatin1String("block_outside_dns"), blockOutsideDns);
    return object;
}

OpenVpnProtocolConfig OpenVpnProtocolConfig::fromJson(const QJsonObject &object)
{
    return {OpenVpnServerConfig::fromJson(object), jsonfield::readClientPart<OpenVpnClientConfig>(object)};
}

QJsonObject OpenVpnProtocolConfig::toJson() const
{
    QJsonObject object = serverConfig.toJson();
    jsonfield::writeClientPart(object, clientConfig);
    return object;
}

bool OpenVpnProtocolConfig::hasEqualServerSettings(const OpenVpnProtocolConfig &other) const
{
    const OpenVpnServerConfig &a = serverConfig;
    const OpenVpnServerConfig &b = other.serverConfig;
    return a.port == b.port && a.transportProto == b.transportProto && a.subnetAddress == b.subnetAddress
        && a.cipher == b.cipher && a.hash == b.hash && a.ncpDisable == b.ncpDisable && a.tlsAuth == b.tlsAuth
        && a.additionalServerConfig == b.additionalServerConfig;
}

} // namespace corvel
