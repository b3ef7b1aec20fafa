/*
 * Reads and writes the shared client fields on a JSON object owned by the caller, so a derived
 * type can keep its own keys in the same object. Texts go through one table, while the port and
 * the address list need their own conversions.
 */
#include "common/model/wireguardclientbase.h"

#include <array>

#include "common/model/jsonfields.h"

namespace corvel {

namespace {

using B = WireGuardClientBase;
const std::array<jsonfield::TextKey<B>, 10> kWireGuardClientTextKeys = {{
    {"config", &B::nativeConfig},
    {"hostName", &B::hostName},
    {"client_ip", &B::clientIp},
    {"client_priv_key", &B::clientPrivKey},
    {"client_pub_key", &B::clientPubKey},
    {"server_pub_key", &B::serverPubKey},
    {"psk_key", &B::pskKey},
    {"clientId", &B::clientId},
    {"persistent_keep_alive", &B::persistentKeepAlive},
    {"mtu", &B::mtu},
}};

} // namespace

void WireGuardClientBase::readBase(const QJsonObject &object)
{
    jsonfield::readTexts(*this, object, kWireGuardClientTextKeys);
    // Zero stands for no port. A port stored as text, such as "51820", also reads as 0, because
    // toInt does not convert strings.
    port = object.value(QLatin1String("port")).toInt(0);
    allowedIps = jsonfield::readStringList(object.value(QLatin1String("allowed_ips")), false);
}

void WireGuardClientBase::writeBase(QJsonObject &object) const
{
    jsonfield::writeTexts(*this, object, kWireGuardClientTextKeys);
    jsonfield::putPositive(object, "port", port);
    jsonfield::putStringList(object, "allowed_ips", allowedIps);
}

} // namespace corvel
