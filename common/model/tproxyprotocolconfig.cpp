/*
 * Converts proxy settings between a flat JSON object and a struct through one table of keys and
 * members, with the enabled flag handled beside it, and compares two records by their server-side
 * values.
 */
#include "common/model/tproxyprotocolconfig.h"

#include <array>

#include "common/model/jsonfields.h"
#include "common/model/settingscomparison.h"

namespace corvel {

namespace {

// The table serves reading and writing only. A new row has no effect on hasEqualServerSettings,
// which names its fields one by one.
const std::array<jsonfield::TextKey<TProxyProtocolConfig>, 9> kTProxyTextKeys = {{
    {"port", &TProxyProtocolConfig::port},
    {"tproxy_http_port", &TProxyProtocolConfig::httpPort},
    {"tproxy_secret", &TProxyProtocolConfig::secret},
    {"tproxy_hostname", &TProxyProtocolConfig::hostname},
    {"tproxy_acme_email", &TProxyProtocolConfig::acmeEmail},
    {"tproxy_carrier_mode", &TProxyProtocolConfig::carrierMode},
    {"tproxy_workers", &TProxyProtocolConfig::workers},
    {"tproxy_tg_link", &TProxyProtocolConfig::tgLink},
    {"tproxy_tme_link", &TProxyProtocolConfig::tmeLink},
}};

} // namespace

TProxyProtocolConfig TProxyProtocolConfig::fromJson(const QJsonObject &object)
{
    TProxyProtocolConfig config;
    jsonfield::readTexts(config, object, kTProxyTextKeys);
    // A missing or non-boolean value counts as enabled, in line with the member's initialiser.
    config.isEnabled = object.value(QLatin1String("tproxy_is_enabled")).toBool(true);
    return config;
}

QJsonObject TProxyProtocolConfig::toJson() const
{
    QJsonObject object;
    jsonfield::writeTexts(*this, object, kTProxyTextKeys);
    object.insert(QLatin1String("tproxy_is_enabled"), isEnabled);
    return object;
}

bool TProxyProtocolConfig::hasEqualServerSettings(const TProxyProtocolConfig &other) const
{
    using namespace settingscomparison;
    // The two links take no part. Fields with a usual value are compared against it, such as "443"
    // for the port and "80" for the HTTP port.
    return hostname == other.hostname && secret == other.secret && acmeEmail == other.acmeEmail
        && equalOrDefault(port, other.port, "443") && equalOrDefault(httpPort, other.httpPort, "80")
        && equalOrDefault(carrierMode, other.carrierMode, "https") && equalOrDefault(workers, other.workers, "1")
        && isEnabled == other.isEnabled;
}

} // namespace corvel
