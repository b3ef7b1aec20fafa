/*
 * Fills the DNS placeholders of a stored client configuration. The default local and export
 * adaptations both come down to this one substitution and differ only in where the DNS pair comes
 * from. OpenVpnConfigurator overrides both to edit routing lines as well.
 */
#include "client/config/configurators/configuratorbase.h"

#include "common/utils/networkutilities.h"

namespace corvel {

ConfiguratorBase::ConfiguratorBase(SshSession *sshSession, QObject *parent) : QObject(parent), m_sshSession(sshSession)
{
}

ProtocolConfig ConfiguratorBase::processConfigWithLocalSettings(const ConnectionSettings &settings,
                                                                ProtocolConfig protocolConfig)
{
    processConfigWithDnsSettings(settings.dns(), protocolConfig);
    return protocolConfig;
}

ProtocolConfig ConfiguratorBase::processConfigWithExportSettings(const DnsPair &dns, ProtocolConfig protocolConfig)
{
    processConfigWithDnsSettings(dns, protocolConfig);
    return protocolConfig;
}

bool ConfiguratorBase::isUsableDnsPair(const DnsPair &dns)
{
    return NetworkUtilities::isIpv4AddressText(dns.first) && NetworkUtilities::isIpv4AddressText(dns.second);
}

bool ConfiguratorBase::processConfigWithDnsSettings(const DnsPair &dns, ProtocolConfig &protocolConfig)
{
    // Without a client part there is nothing to fill, which counts as success.
    if (!protocolConfig.hasClientConfig())
        return true;
    static const QString primary = QStringLiteral("$PRIMARY_DNS");
    static const QString secondary = QStringLiteral("$SECONDARY_DNS");
    // Each text is checked only when its placeholder occurs: a profile with just "$PRIMARY_DNS" is
    // filled even if the secondary text is no address. Both checks come before the first
    // replacement, so a refusal never leaves a half-filled profile.
    QString text = protocolConfig.nativeConfig();
    // Each text becomes part of a directive line: anything but an address
    // could end the line and add directives of its own.
    if ((text.contains(primary) && !NetworkUtilities::isIpv4AddressText(dns.first))
        || (text.contains(secondary) && !NetworkUtilities::isIpv4AddressText(dns.second))) {
        return false;
    }
    text.replace(primary, dns.first);
    text.replace(secondary, dns.second);
    protocolConfig.setNativeConfig(text);
    return true;
}

} // namespace corvel
