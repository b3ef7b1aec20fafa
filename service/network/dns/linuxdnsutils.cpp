#include "service/network/dns/linuxdnsutils.h"

#include "common/logging/classloggers.h"
#include "platform/faults/systemerrors.h"
#include "platform/network/interfacednssettings.h"
#include "platform/resolvers/machineresolvers.h"
#include "service/network/dns/dnsresolverclaims.h"
#include "service/network/dns/owneddnscommand.h"

namespace corvel {

namespace {

Logger &log()
{
    return class_loggers::linuxDnsUtils;
}

bool isIpAddress(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol || address.protocol() == QAbstractSocket::IPv6Protocol;
}

QString joinedAddresses(const QList<QHostAddress> &resolvers, QAbstractSocket::NetworkLayerProtocol family)
{
    QStringList texts;
    for (const QHostAddress &resolver : resolvers) {
        if (resolver.protocol() == family)
            texts.append(resolver.toString());
    }
    return texts.join(QLatin1Char(','));
}

} // namespace

DnsPlatform DnsPlatform::system()
{
    DnsPlatform platform;
    platform.routes = &RouteTable::system();
    platform.settingsFunction = InterfaceDnsSettings::lookup();
    platform.machine = MachineResolvers::system();
    return platform;
}

LinuxDnsUtils::LinuxDnsUtils(QObject *parent) : LinuxDnsUtils(DnsPlatform::system(), parent)
{
}

LinuxDnsUtils::LinuxDnsUtils(const DnsPlatform &platform, QObject *parent)
    : DnsUtils(parent)
    , m_platform(platform)
    , m_instance(DnsResolverClaims::nextInstanceNumber())
{
    if (!m_platform.routes)
        m_platform.routes = &RouteTable::system();
    if (!m_platform.settingsFunction)
        m_platform.settingsFunction = InterfaceDnsSettings::lookup();
    log().debug() << "LinuxDnsUtils created.";
}

LinuxDnsUtils::~LinuxDnsUtils()
{
    // Even when the restore fails the claim goes with this instance: nobody
    // could restore through it any more, and a claim left behind would keep
    // the other instance off that interface for good.
    if (!restoreResolvers() && m_recordedLuid != 0)
        forgetRecordedInterface();
    log().debug() << "LinuxDnsUtils destroyed.";
}

template<typename Operation>
bool LinuxDnsUtils::runClaimed(Operation operation)
{
    if (OwnedDns::ownedDnsCommandPending() || m_busy)
        return false;
    if (!DnsResolverClaims::beginOperation(m_instance))
        return false;
    m_busy = true;
    const bool result = operation();
    m_busy = false;
    DnsResolverClaims::endOperation(m_instance);
    return result;
}

bool LinuxDnsUtils::updateResolvers(const QString &interfaceAlias, const QList<QHostAddress> &resolvers)
{
    return runClaimed([&] { return update(interfaceAlias, resolvers); });
}

bool LinuxDnsUtils::restoreResolvers()
{
    return runClaimed([this] { return restore(); });
}

bool LinuxDnsUtils::isRecorded(const NetworkInterfaceRow &row) const
{
    return row.luid == m_recordedLuid && row.index == m_recordedIndex && row.guid == m_recordedGuid;
}

bool LinuxDnsUtils::update(const QString &interfaceAlias, const QList<QHostAddress> &resolvers)
{
    for (const QHostAddress &resolver : resolvers) {
        if (!isIpAddress(resolver)) {
            log().error() << "Invalid DNS resolver; current DNS retained";
            return false;
        }
    }
    const std::optional<InterfaceLuid> luid = m_platform.routes->luidFromName(interfaceAlias);
    if (!luid) {
        log().error() << "Failed to resolve LUID for" << interfaceAlias;
        return false;
    }
    const std::optional<NetworkInterfaceRow> row = m_platform.routes->interfaceRowByLuid(*luid);
    if (!row) {
        log().error() << "Failed to resolve interface for" << interfaceAlias;
        return false;
    }
    if (*luid == 0 || row->luid == 0 || row->index == 0)
        return false;
    if (m_recordedLuid != 0 && !isRecorded(*row))
        return false;
    if (!DnsResolverClaims::claimInterface(row->guid, m_instance))
        return false;

    m_recordedLuid = row->luid;
    m_recordedGuid = row->guid;
    m_recordedIndex = row->index;
    log().debug() << "Configuring DNS for" << interfaceAlias;
    // The record and the claim stay even when this fails, so that a restore
    // still clears whatever part was set.
    return apply(*row, resolvers);
}

bool LinuxDnsUtils::restore()
{
    if (m_recordedLuid == 0)
        return true;
    const std::optional<NetworkInterfaceRow> row = m_platform.routes->interfaceRowByLuid(m_recordedLuid);
    if (!row || !isRecorded(*row)) {
        // An interface that is gone took its settings with it. Keeping the
        // record would refuse every later tunnel until the service restarts.
        if (!recordedInterfaceExists()) {
            // The machine's resolvers are not the interface's: they still
            // name its servers until they are given back.
            if (m_platform.machine) {
                if (const QString error = m_platform.machine->revert(m_recordedIndex); !error.isEmpty()) {
                    log().error() << "Failed to give the machine its resolvers back:" << error;
                    return false;
                }
            }
            log().debug() << "The configured interface is gone; nothing to restore";
            // A store that keeps the settings by the interface's identity
            // outlives the interface: what was set there goes too.
            applyWithSettingsFunction(m_recordedGuid, {});
            forgetRecordedInterface();
            return true;
        }
        if (!row)
            log().error() << "Failed to resolve interface entry:" << quint64(platform::system_error::NotFound);
        return false;
    }
    if (DnsResolverClaims::interfaceOwner(m_recordedGuid) != m_instance)
        return false;
    if (!apply(*row, {}))
        return false;
    forgetRecordedInterface();
    return true;
}

bool LinuxDnsUtils::recordedInterfaceExists() const
{
    const std::optional<QList<NetworkInterfaceRow>> table = m_platform.routes->interfaceTable();
    // Unreadable: it may still be there.
    if (!table)
        return true;
    for (const NetworkInterfaceRow &row : *table) {
        if (isRecorded(row))
            return true;
    }
    return false;
}

void LinuxDnsUtils::forgetRecordedInterface()
{
    DnsResolverClaims::releaseInterface(m_recordedGuid, m_instance);
    m_recordedLuid = 0;
    m_recordedGuid = QUuid();
    m_recordedIndex = 0;
}

bool LinuxDnsUtils::apply(const NetworkInterfaceRow &row, const QList<QHostAddress> &resolvers)
{
    const bool set = applyWithSettingsFunction(row.guid, resolvers);
    if (!set || !m_platform.machine)
        return set;
    // The interface's servers take effect only where the machine's programs
    // read theirs; an empty list gives the machine its own back.
    const QString error = resolvers.isEmpty() ? m_platform.machine->revert(row.index)
                                              : m_platform.machine->apply(row.index, resolvers);
    if (!error.isEmpty()) {
        log().error() << "Failed to apply the resolvers through" << m_platform.machine->name() << error;
        return false;
    }
    return true;
}

bool LinuxDnsUtils::applyWithSettingsFunction(const QUuid &interfaceGuid, const QList<QHostAddress> &resolvers)
{
    DnsInterfaceSettings settings;
    settings.flags = DnsInterfaceSettings::kNameServer;
    settings.nameServers = joinedAddresses(resolvers, QAbstractSocket::IPv4Protocol);
    const quint32 ipv4Result = m_platform.settingsFunction->set(interfaceGuid, settings);
    if (ipv4Result != 0)
        log().error() << "Failed to configure IPv4 resolvers:" << quint64(ipv4Result);

    settings.flags |= DnsInterfaceSettings::kIpv6;
    settings.nameServers = joinedAddresses(resolvers, QAbstractSocket::IPv6Protocol);
    const quint32 ipv6Result = m_platform.settingsFunction->set(interfaceGuid, settings);
    if (ipv6Result != 0)
        log().error() << "Failed to configure IPv6 resolvers" << quint64(ipv6Result);
    return ipv4Result == 0 && ipv6Result == 0;
}

} // namespace corvel
