/*
 * Converts the proxy settings to and from JSON and decides whether two sets mean the same server
 * setup. One table carries the plain texts in both directions, while the flags and the list of
 * additional secrets are handled apart. The comparison uses a narrower table plus explicit terms,
 * so a new setting that affects the server must be added both to the conversion and to the
 * comparison.
 */
#include "common/model/mtproxyprotocolconfig.h"

#include <array>

#include "common/model/jsonfields.h"
#include "common/model/settingscomparison.h"

namespace corvel {

namespace {

using M = MtProxyProtocolConfig;
const std::array<jsonfield::TextKey<M>, 12> kMtProxyTextKeys = {{
    {"port", &M::port},
    {"mtproxy_secret", &M::secret},
    {"mtproxy_tag", &M::tag},
    {"mtproxy_tg_link", &M::tgLink},
    {"mtproxy_tme_link", &M::tmeLink},
    {"mtproxy_public_host", &M::publicHost},
    {"mtproxy_transport_mode", &M::transportMode},
    {"mtproxy_tls_domain", &M::tlsDomain},
    {"mtproxy_workers_mode", &M::workersMode},
    {"mtproxy_workers", &M::workers},
    {"mtproxy_nat_internal_ip", &M::natInternalIp},
    {"mtproxy_nat_external_ip", &M::natExternalIp},
}};

// Compared as they are; port, transport mode and workers mode have defaults.
const std::array<jsonfield::TextKey<M>, 6> kMtProxyComparedKeys = {{
    {"mtproxy_tls_domain", &M::tlsDomain},
    {"mtproxy_secret", &M::secret},
    {"mtproxy_tag", &M::tag},
    {"mtproxy_public_host", &M::publicHost},
    {"mtproxy_workers", &M::workers},
    {"mtproxy_nat_internal_ip", &M::natInternalIp},
}};

} // namespace

MtProxyProtocolConfig MtProxyProtocolConfig::fromJson(const QJsonObject &object)
{
    MtProxyProtocolConfig config;
    jsonfield::readTexts(config, object, kMtProxyTextKeys);
    // A record without this key counts as enabled.
    config.isEnabled = object.value(QLatin1String("mtproxy_is_enabled")).toBool(true);
    // Drops empty entries as well as non-string elements, which read as empty.
    config.additionalSecrets = jsonfield::readStringList(object.value(QLatin1String("mtproxy_additional_secrets")), true);
    config.natEnabled = object.value(QLatin1String("mtproxy_nat_enabled")).toBool(false);
    return config;
}

QJsonObject MtProxyProtocolConfig::toJson() const
{
    QJsonObject object;
    jsonfield::writeTexts(*this, object, kMtProxyTextKeys);
    // Written even when false: if it were left out, a disabled proxy would read back as enabled.
    object.insert(QLatin1String("mtproxy_is_enabled"), isEnabled);
    // An empty list writes no key and reads back as empty.
    jsonfield::putStringList(object, "mtproxy_additional_secrets", additionalSecrets);
    object.insert(QLatin1String("mtproxy_nat_enabled"), natEnabled);
    return object;
}

bool MtProxyProtocolConfig::hasEqualServerSettings(const MtProxyProtocolConfig &other) const
{
    using namespace settingscomparison;
    // The terms are joined by &&, so the first difference ends the comparison.
    return equalOrDefault(port, other.port, "443")
        && equalOrDefault(transportMode, other.transportMode, "standard")
        && equalOrDefault(workersMode, other.workersMode, "auto")
        && jsonfield::equalTexts(*this, other, kMtProxyComparedKeys)
        && natExternalIp == other.natExternalIp && natEnabled == other.natEnabled && isEnabled == other.isEnabled
        && equalIgnoringOrder(additionalSecrets, other.additionalSecrets);
}

} // namespace corvel
