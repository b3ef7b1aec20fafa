/*
 * Turns a DNS settings record for one interface into a write to the DNS store and answers with a
 * system error code. set() takes a scripted result first, then checks the record and parses the
 * whole server list before it writes one address family.
 */
#include "platform/network/interfacednssettings.h"

#include "platform/faults/systemerrors.h"

namespace corvel {

InterfaceDnsSettings *InterfaceDnsSettings::lookup()
{
    // Built on the first call and shared by all callers, who must not delete it.
    static StoreInterfaceDnsSettings function(InterfaceDnsStore::system());
    return &function;
}

StoreInterfaceDnsSettings::StoreInterfaceDnsSettings(const InterfaceDnsStore &store, bool recordCalls)
    : m_store(store)
    , m_recordCalls(recordCalls)
{
}

quint32 StoreInterfaceDnsSettings::set(const QUuid &interfaceGuid, const DnsInterfaceSettings &settings)
{
    if (m_recordCalls)
        m_calls.append(Call{ interfaceGuid, settings.flags, settings.nameServers });
    if (!m_scripted.isEmpty()) {
        const quint32 scripted = m_scripted.takeFirst();
        // A scripted 0 is used up as well, but the call then goes on to store normally.
        if (scripted != 0)
            return scripted;
    }
    if (settings.version != DnsInterfaceSettings::kVersion1 || !(settings.flags & DnsInterfaceSettings::kNameServer)
        || interfaceGuid.isNull())
        return platform::system_error::InvalidParameter;

    const bool ipv6 = settings.flags & DnsInterfaceSettings::kIpv6;
    const QAbstractSocket::NetworkLayerProtocol family = ipv6 ? QAbstractSocket::IPv6Protocol
                                                              : QAbstractSocket::IPv4Protocol;
    QList<QHostAddress> servers;
    for (const QString &text : settings.nameServers.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QHostAddress server(text);
        // Text that is not an address has no known protocol, so it is refused here too, before
        // anything is stored.
        if (server.protocol() != family)
            return platform::system_error::InvalidParameter;
        servers.append(server);
    }
    const bool stored = ipv6 ? m_store.setIpv6Servers(interfaceGuid, servers) : m_store.setServers(interfaceGuid, servers);
    return stored ? 0 : platform::system_error::WriteFault;
}

} // namespace corvel
