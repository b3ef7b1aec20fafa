#include "service/network/dns/linuxdnsutils.h"

#include "common/logging/classloggers.h"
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

} // namespace

DnsPlatform DnsPlatform::system()
{
    DnsPlatform platform;
    platform.routes = &RouteTable::system();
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
    log().debug() << "LinuxDnsUtils created.";
}

LinuxDnsUtils::~LinuxDnsUtils()
{
    // Even when the restore fails the claim goes with this instance: nobody
    // could restore through it any more, and a claim left behind would keep
    // the other instance off that interface for good.
    if (!restoreResolvers() && m_recordedIndex != 0)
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
    return row.index == m_recordedIndex && row.name == m_recordedName;
}

bool LinuxDnsUtils::update(const QString &interfaceAlias, const QList<QHostAddress> &resolvers)
{
    for (const QHostAddress &resolver : resolvers) {
        if (!isIpAddress(resolver)) {
            log().error() << "Invalid DNS resolver; current DNS retained";
            return false;
        }
    }
    const platform::Result<NetworkInterfaceRow> row = m_platform.routes->interfaceRowByName(interfaceAlias);
    if (!row) {
        log().error() << "No link" << interfaceAlias.left(64) << "to set resolvers on:" << row.failure();
        return false;
    }
    if (row->index == 0)
        return false;
    // A tunnel whose link went (its tun2socks killed with its client) leaves
    // the record of that link: its settings go back first, so that the link
    // made in its place, which has another index, takes the resolvers now.
    if (m_recordedIndex != 0 && !isRecorded(*row) && (recordedInterfaceExists() || !restore()))
        return false;
    if (!DnsResolverClaims::claimInterface(row->name, m_instance))
        return false;

    m_recordedName = row->name;
    m_recordedIndex = row->index;
    log().debug() << "Configuring DNS for" << interfaceAlias;
    // The record and the claim stay even when this fails, so that a restore
    // still gives back whatever part was set.
    return apply(row->index, resolvers);
}

bool LinuxDnsUtils::restore()
{
    if (m_recordedIndex == 0)
        return true;
    const std::optional<NetworkInterfaceRow> row = m_platform.routes->interfaceRow(m_recordedIndex);
    if (!row || !isRecorded(*row)) {
        // An interface that is gone took its settings with it. Keeping the
        // record would refuse every later tunnel until the service restarts.
        if (!recordedInterfaceExists()) {
            // The machine's resolvers are not the interface's: they still
            // name its servers until they are given back.
            if (m_platform.machine) {
                if (const platform::Status reverted = m_platform.machine->revert(m_recordedIndex); !reverted) {
                    log().error() << "Failed to give the machine its resolvers back:"
                                  << QString::fromStdString(reverted.failure().text());
                    return false;
                }
            }
            log().debug() << "The configured link is gone; nothing to restore";
            forgetRecordedInterface();
            return true;
        }
        if (!row)
            log().error() << "The configured link" << m_recordedName << "could not be read; its resolvers stay";
        return false;
    }
    if (DnsResolverClaims::interfaceOwner(m_recordedName) != m_instance)
        return false;
    if (!apply(row->index, {}))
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
    DnsResolverClaims::releaseInterface(m_recordedName, m_instance);
    m_recordedName.clear();
    m_recordedIndex = 0;
}

bool LinuxDnsUtils::apply(quint32 linkIndex, const QList<QHostAddress> &resolvers)
{
    if (!m_platform.machine) {
        log().warning() << "No resolver configuration may be changed here: the link's resolvers stay as they are";
        return true;
    }
    // The link's servers answer every name while it is up; an empty list
    // gives the machine its own back.
    const platform::Status applied = resolvers.isEmpty() ? m_platform.machine->revert(linkIndex)
                                                         : m_platform.machine->apply(linkIndex, resolvers);
    if (!applied) {
        log().error() << "Failed to apply the resolvers through" << m_platform.machine->name()
                      << QString::fromStdString(applied.failure().text());
        return false;
    }
    return true;
}

} // namespace corvel
