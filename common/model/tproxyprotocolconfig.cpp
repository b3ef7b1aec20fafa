#include "common/model/tproxyprotocolconfig.h"

#include <array>

#include "common/model/jsonfields.h"
#include "common/model/settingscomparison.h"

namespace corvel {

namespace {

using P = TProxyProtocolConfig;
const std::array<jsonfield::TextKey<P>, 9> kTextKeys = {{
    {"port", &P::port},
    {"tproxy_http_port", &P::httpPort},
    {"tproxy_secret", &P::secret},
    {"tproxy_hostname", &P::hostname},
    {"tproxy_acme_email", &P::acmeEmail},
    {"tproxy_carrier_mode", &P::carrierMode},
    {"tproxy_workers", &P::workers},
    {"tproxy_tg_link", &P::tgLink},
    {"tproxy_tme_link", &P::tmeLink},
}};

} // namespace

TProxyProtocolConfig TProxyProtocolConfig::fromJson(const QJsonObject &object)
{
    TProxyProtocolConfig config;
    jsonfield::readTexts(config, object, kTextKeys);
    config.isEnabled = object.value(QLatin1String("tproxy_is_enabled")).toBool(true);
    return config;
}

QJsonObject TProxyProtocolConfig::toJson() const
{
    QJsonObject object;
    jsonfield::writeTexts(*this, object, kTextKeys);
    object.insert(QLatin1String("tproxy_is_enabled"), isEnabled);
    return object;
}

bool TProxyProtocolConfig::hasEqualServerSettings(const TProxyProtocolConfig &other) const
{
    using namespace settingscomparison;
    return hostname == other.hostname && secret == other.secret && acmeEmail == other.acmeEmail
        && equalOrDefault(port, other.port, "443") && equalOrDefault(httpPort, other.httpPort, "80")
        && equalOrDefault(carrierMode, other.carrierMode, "https") && equalOrDefault(workers, other.workers, "1")
        && isEnabled == other.isEnabled;
}

} // namespace corvel
