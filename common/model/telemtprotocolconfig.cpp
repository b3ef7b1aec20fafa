/*
 * Converts a settings record to and from a flat JSON object and decides whether two records
 * describe the same server setup. Reading and writing walk the same text table and flag table, so
 * a new row extends both directions at once. The comparison walks the whole flag table but a
 * shorter text table, and handles the port, the transport mode and the additional secrets
 * separately.
 */
#include "common/model/telemtprotocolconfig.h"

#include <array>

#include "common/model/jsonfields.h"
#include "common/model/settingscomparison.h"

namespace corvel {

namespace {

using T = TelemtProtocolConfig;
// A text added here is read and written, but it takes no part in hasEqualServerSettings until it
// is also listed in kTelemtComparedKeys or compared there by hand.
const std::array<jsonfield::TextKey<T>, 13> kTelemtTextKeys = {{
    {"port", &T::port},
    {"telemt_secret", &T::secret},
    {"telemt_tag", &T::tag},
    {"telemt_tg_link", &T::tgLink},
    {"telemt_tme_link", &T::tmeLink},
    {"telemt_public_host", &T::publicHost},
    {"telemt_transport_mode", &T::transportMode},
    {"telemt_tls_domain", &T::tlsDomain},
    {"telemt_user_name", &T::userName},
    {"telemt_workers_mode", &T::workersMode},
    {"telemt_workers", &T::workers},
    {"telemt_nat_internal_ip", &T::natInternalIp},
    {"telemt_nat_external_ip", &T::natExternalIp},
}};

// Port and transport mode are absent because hasEqualServerSettings compares them against a
// default value instead.
const std::array<jsonfield::TextKey<T>, 6> kTelemtComparedKeys = {{
    {"telemt_tls_domain", &T::tlsDomain},
    {"telemt_secret", &T::secret},
    {"telemt_tag", &T::tag},
    {"telemt_public_host", &T::publicHost},
    {"telemt_user_name", &T::userName},
    {"telemt_nat_external_ip", &T::natExternalIp},
}};

struct FlagKey
{
    const char *key;
    bool T::*field;
    bool defaultValue;
};
// The defaults repeat the member initialisers in the header. Change both together, or a record
// read from an empty object will differ from a default-constructed one.
const std::array<FlagKey, 5> kTelemtFlagKeys = {{
    {"telemt_is_enabled", &T::isEnabled, true},
    {"telemt_mask_enabled", &T::maskEnabled, true},
    {"telemt_tls_emulation", &T::tlsEmulation, false},
    {"telemt_use_middle_proxy", &T::useMiddleProxy, true},
    {"telemt_nat_enabled", &T::natEnabled, false},
}};

} // namespace

TelemtProtocolConfig TelemtProtocolConfig::fromJson(const QJsonObject &object)
{
    TelemtProtocolConfig config;
    jsonfield::readTexts(config, object, kTelemtTextKeys);
    // The default also applies to a value of the wrong type: "telemt_mask_enabled" stored as the
    // text "false" reads as true.
    for (const FlagKey &flag : kTelemtFlagKeys)
        config.*(flag.field) = object.value(QLatin1String(flag.key)).toBool(flag.defaultValue);
    config.additionalSecrets = jsonfield::readStringList(object.value(QLatin1String("telemt_additional_secrets")), true);
    return config;
}

QJsonObject TelemtProtocolConfig::toJson() const
{
    QJsonObject object;
    jsonfield::writeTexts(*this, object, kTelemtTextKeys);
    // Flags are written even when they equal their default, so a stored record keeps its meaning
    // if a default changes.
    for (const FlagKey &flag : kTelemtFlagKeys)
        object.insert(QLatin1String(flag.key), this->*(flag.field));
    jsonfield::putStringList(object, "telemt_additional_secrets", additionalSecrets);
    return object;
}

bool TelemtProtocolConfig::hasEqualServerSettings(const TelemtProtocolConfig &other) const
{
    using namespace settingscomparison;
    for (const FlagKey &flag : kTelemtFlagKeys) {
        if (this->*(flag.field) != other.*(flag.field))
            return false;
    }
    return equalOrDefault(port, other.port, "443")
        && equalOrDefault(transportMode, other.transportMode, "standard")
        && jsonfield::equalTexts(*this, other, kTelemtComparedKeys)
        && equalIgnoringOrder(additionalSecrets, other.additionalSecrets);
}

} // namespace corvel
