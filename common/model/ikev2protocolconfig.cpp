#include "common/model/ikev2protocolconfig.h"

#include <array>

#include "common/model/jsonfields.h"

namespace corvel {

namespace {

using C = Ikev2ClientConfig;
const std::array<jsonfield::TextKey<C>, 6> kClientKeys = {{
    {"config", &C::nativeConfig},
    {"hostName", &C::hostName},
    {"userName", &C::userName},
    {"cert", &C::cert},
    {"password", &C::password},
    {"clientId", &C::clientId},
}};

} // namespace

Ikev2ClientConfig Ikev2ClientConfig::fromJson(const QJsonObject &object)
{
    return jsonfield::fromTexts(object, kClientKeys);
}

QJsonObject Ikev2ClientConfig::toJson() const
{
    return jsonfield::toTexts(*this, kClientKeys);
}

Ikev2ProtocolConfig Ikev2ProtocolConfig::fromJson(const QJsonObject &object)
{
    Ikev2ProtocolConfig config;
    config.hostName = jsonfield::text(object, "hostName");
    config.isThirdPartyConfig = object.value(QLatin1String("isThirdPartyConfig")).toBool(false);
    config.clientConfig = jsonfield::readClientPart<Ikev2ClientConfig>(object);
    return config;
}

QJsonObject Ikev2ProtocolConfig::toJson() const
{
    QJsonObject object;
    jsonfield::putText(object, "hostName", hostName);
    jsonfield::putTrue(object, "isThirdPartyConfig", isThirdPartyConfig);
    jsonfield::writeClientPart(object, clientConfig);
    return object;
}

} // namespace corvel
