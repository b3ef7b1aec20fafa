/*
 * Maps the IKEv2 settings to and from JSON. The client part consists of texts only, so one key
 * table serves both directions; the protocol part handles its few fields one by one and embeds the
 * client part as JSON text.
 */
#include "common/model/ikev2protocolconfig.h"

#include <array>

#include "common/model/jsonfields.h"

namespace corvel {

namespace {

const std::array<jsonfield::TextKey<Ikev2ClientConfig>, 6> kIkev2ClientKeys = {{
    {"config", &Ikev2ClientConfig::nativeConfig},
    {"hostName", &Ikev2ClientConfig::hostName},
    {"userName", &Ikev2ClientConfig::userName},
    {"cert", &Ikev2ClientConfig::cert},
    {"password", &Ikev2ClientConfig::password},
    {"clientId", &Ikev2ClientConfig::clientId},
}};

} // namespace

Ikev2ClientConfig Ikev2ClientConfig::fromJson(const QJsonObject &object)
{
    return jsonfield::fromTexts(object, kIkev2ClientKeys);
}

QJsonObject Ikev2ClientConfig::toJson() const
{
    return jsonfield::toTexts(*this, kIkev2ClientKeys);
}

Ikev2ProtocolConfig Ikev2ProtocolConfig::fromJson(const QJsonObject &object)
{
    Ikev2ProtocolConfig config;
    config.hostName = jsonfield::text(object, "hostName");
    // Anything but a JSON true, such as the text "true", reads as false.
    config.isThirdPartyConfig = object.value(QLatin1String("isThirdPartyConfig")).toBool(false);
    config.clientConfig = jsonfield::readClientPart<Ikev2ClientConfig>(object);
    return config;
}

QJsonObject Ikev2ProtocolConfig::toJson() const
{
    QJsonObject object;
    // An empty host name and a false flag are left out; fromJson restores both from the missing
    // keys.
    jsonfield::putText(object, "hostName", hostName);
    jsonfield::putTrue(object, "isThirdPartyConfig", isThirdPartyConfig);
    jsonfield::writeClientPart(object, clientConfig);
    return object;
}

} // namespace corvel
