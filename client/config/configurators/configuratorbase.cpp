#include "client/config/configurators/configuratorbase.h"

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

void ConfiguratorBase::processConfigWithDnsSettings(const DnsPair &dns, ProtocolConfig &protocolConfig)
{
    if (!protocolConfig.hasClientConfig())
        return;
    QString text = protocolConfig.nativeConfig();
    text.replace(QStringLiteral("$PRIMARY_DNS"), dns.first);
    text.replace(QStringLiteral("$SECONDARY_DNS"), dns.second);
    protocolConfig.setNativeConfig(text);
}

} // namespace corvel
