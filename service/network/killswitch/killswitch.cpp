#include "service/network/killswitch/killswitch.h"

#include <QDebug>
#include <QScopeGuard>
#include <QSet>

#include "service/base/peertraffichooks.h"
#include "service/base/servicemachinesettings.h"
#include "service/network/firewall/firewall.h"
#include "service/network/killswitch/allowedrange.h"
#include "service/network/killswitch/peertrafficrequest.h"

namespace corvel {

namespace {

const QString kStrictFlag = QStringLiteral("strictKillSwitchEnabled");
const QString kHeldFlag = QStringLiteral("killSwitchHeld");
constexpr int kBlockEverything = -1;

// The first invalid entry refuses the whole list.
bool allValid(const QStringList &ranges, const char *rejection)
{
    for (const QString &range : ranges) {
        if (!isValidAllowedRange(range)) {
            qCritical().noquote() << rejection;
            return false;
        }
    }
    return true;
}

const char kAddRejected[] = "IPC: invalid IP/CIDR in ranges, rejecting addAllowedRange";
const char kResetRejected[] = "IPC: invalid IP/CIDR in ranges, rejecting resetAllowedRange";
const char kAddTooWide[] = "IPC: ranges open half an address family or more, rejecting addAllowedRange";
const char kResetTooWide[] = "IPC: ranges open half an address family or more, rejecting resetAllowedRange";
const char kTooMany[] = "IPC: more ranges than the kill switch lets out at once, rejecting them";

// What a peer's filters let past the kill switch outside the tunnel: its
// server and the sites it leaves out, to every port, and its DNS servers.
QStringList permittedOutsideTheTunnel(const InterfaceConfig &config)
{
    QStringList permitted = config.excludedAddresses;
    for (const QString &server : { config.primaryDnsServer, config.secondaryDnsServer }) {
        if (!server.isEmpty())
            permitted.append(server);
    }
    return permitted + config.allowedDnsServers;
}

// The addresses and ranges of a peer's record that the firewall's table
// names: those let out, and the sites sent into the tunnel.
qsizetype filteredEntries(const InterfaceConfig &config, const QStringList &letOut)
{
    qsizetype entries = letOut.size();
    for (const CidrAddress &range : config.allowedIPAddressRanges)
        entries += range.prefixLength > 0 ? 1 : 0;
    return entries;
}

} // namespace

KillSwitch *KillSwitch::instance()
{
    static KillSwitch *killSwitch = new KillSwitch;
    return killSwitch;
}

KillSwitch::KillSwitch()
    : m_held(serviceMachineSettings().value(kHeldFlag, false).toBool())
{
    // A failed firewall step leaves the machine as a disable would.
    Firewall::setFallback([this] { disableKillSwitch(); });
}

bool KillSwitch::isValidRange(const QString &range)
{
    return isValidAllowedRange(range);
}

Firewall *KillSwitch::firewall()
{
    return Firewall::create(instance());
}

bool KillSwitch::isStrictKillSwitchEnabled() const
{
    return serviceMachineSettings().value(kStrictFlag, false).toBool();
}

bool KillSwitch::writeStrictFlag(bool enabled)
{
    platform::MachineSettings settings = serviceMachineSettings();
    return settings.setValue(kStrictFlag, enabled).ok();
}

bool KillSwitch::setHeld(bool held)
{
    if (m_held == held)
        return true;
    platform::MachineSettings settings = serviceMachineSettings();
    if (!settings.setValue(kHeldFlag, held)) {
        qWarning().noquote() << "The kill switch's hold could not be stored";
        return false;
    }
    m_held = held;
    return true;
}

bool KillSwitch::init()
{
    return !blocksWithoutTunnel() || disableAllTraffic();
}

bool KillSwitch::disableAllTraffic()
{
    Firewall *wall = firewall();
    if (!wall || !wall->enableKillSwitch(kBlockEverything))
        return false;
    m_allowedRanges.clear();
    return true;
}

bool KillSwitch::disableKillSwitch()
{
    // Reached again through the firewall's fallback while a disable runs:
    // an engine that keeps failing must not recurse without end.
    if (m_disabling)
        return false;
    m_disabling = true;
    const auto done = qScopeGuard([this] { m_disabling = false; });

    Firewall *wall = firewall();
    if (!wall)
        return false;
    if (blocksWithoutTunnel())
        return blockEverythingWithoutTunnel(*wall);
    if (!wall->disableKillSwitch())
        return false;
    // The allowed ranges' filters went too.
    m_allowedRanges.clear();
    m_peerExceptions.clear();
    m_peerEntryCount = 0;
    return true;
}

// The tunnel's exceptions (its server, sites, allowed ranges) go with it: a
// block without a tunnel lets nothing out until the next connection asks.
bool KillSwitch::blockEverythingWithoutTunnel(Firewall &wall)
{
    if (!wall.blockEverythingInstead())
        return false;
    m_allowedRanges.clear();
    m_peerExceptions.clear();
    m_peerEntryCount = 0;
    return true;
}

bool KillSwitch::release()
{
    // Stored first: a service that dies in between must not block again.
    if (!setHeld(false))
        return false;
    return disableKillSwitch();
}

bool KillSwitch::enableKillSwitch(const QJsonObject &excludeAddr, int vpnAdapterIndex)
{
    const std::optional<SplitTunnelType> splitTunnelType = readSplitTunnelType(excludeAddr);
    if (!splitTunnelType) {
        Firewall *wall = firewall();
        // A kill switch asked for with a mode it cannot honour still blocks.
        qWarning().noquote() << "Refusing a kill switch request with an unknown split-tunnel type";
        if (wall) {
            setHeld(true);
            wall->enableKillSwitch(kBlockEverything);
        }
        return false;
    }
    return enableKillSwitch(*splitTunnelType, vpnAdapterIndex);
}

bool KillSwitch::enableKillSwitch(SplitTunnelType splitTunnelType, int vpnAdapterIndex)
{
    Firewall *wall = firewall();
    if (!wall)
        return false;
    // Site modes start from a clean table: the filters of a full tunnel
    // would block what the sites leave outside. In strict mode the clean
    // table is the strict block, which no connection's request lifts.
    if (splitTunnelType != SplitTunnelType::AllSites && !disableKillSwitch())
        return false;
    // Held before the filters go in: a service that dies between the two
    // must come back blocking.
    if (!setHeld(true))
        return false;
    return wall->enableKillSwitch(vpnAdapterIndex);
}

bool KillSwitch::refresh(bool enabled)
{
    if (!writeStrictFlag(enabled))
        qWarning().noquote() << "The strict kill switch setting could not be stored";
    if (isStrictKillSwitchEnabled())
        return disableAllTraffic();
    // Strict mode off lifts only its own block: a connection's held block,
    // or its tunnel's filters, stay.
    if (m_held)
        return true;
    return disableKillSwitch();
}

bool KillSwitch::addAllowedRange(const QStringList &ranges)
{
    if (!allValid(ranges, kAddRejected))
        return false;
    QStringList merged = m_allowedRanges;
    QSet<QString> known(merged.cbegin(), merged.cend());
    for (const QString &range : ranges) {
        if (!range.isEmpty() && !known.contains(range)) {
            known.insert(range);
            merged.append(range);
        }
    }
    return applyAllowedRanges(merged, kAddTooWide);
}

bool KillSwitch::resetAllowedRange(const QStringList &ranges)
{
    if (!allValid(ranges, kResetRejected))
        return false;
    return applyAllowedRanges(ranges, kResetTooWide);
}

// Together with what the peers' filters let out: ranges that each look
// narrow, or a range and a peer's sites, must not add up to half a family.
bool KillSwitch::opensHalfTheSpace(const QStringList &allowedRanges, const QStringList &newPeerExceptions) const
{
    Ipv4Coverage coverage = m_peerExceptions;
    coverage.add(allowedRanges);
    coverage.add(newPeerExceptions);
    return coverage.coversHalfTheSpace();
}

bool KillSwitch::holdsTooMany(qsizetype allowedRanges, qsizetype newPeerEntries) const
{
    return allowedRanges + m_peerEntryCount + newPeerEntries > kMaxEntries;
}

bool KillSwitch::applyAllowedRanges(const QStringList &ranges, const char *tooWide)
{
    if (holdsTooMany(ranges.size())) {
        qCritical().noquote() << kTooMany;
        return false;
    }
    if (opensHalfTheSpace(ranges)) {
        qCritical().noquote() << tooWide;
        return false;
    }
    Firewall *wall = firewall();
    if (!wall)
        return false;
    if (isStrictKillSwitchEnabled() && !wall->enableKillSwitch(kBlockEverything))
        return false;
    if (!wall->allowTrafficRanges(ranges))
        return false;
    m_allowedRanges = ranges;
    return true;
}

bool KillSwitch::enablePeerTraffic(const QJsonObject &configStr)
{
    QString refusal;
    const std::optional<PeerTrafficRequest> request = PeerTrafficRequest::read(configStr, &refusal);
    if (!request) {
        qWarning().noquote() << "Refusing a peer traffic request that is not one server, narrow sites and plain DNS servers";
        qDebug().noquote() << "The peer traffic request was refused:" << refusal;
        return false;
    }
    return enablePeerTraffic(*request);
}

bool KillSwitch::enablePeerTraffic(const PeerTrafficRequest &request)
{
    const InterfaceConfig config = request.interfaceConfig();
    const QStringList exceptions = permittedOutsideTheTunnel(config);
    const qsizetype entries = filteredEntries(config, exceptions);
    if (holdsTooMany(m_allowedRanges.size(), entries)) {
        qWarning().noquote() << "Refusing a peer traffic request with more addresses and sites than the service takes at once";
        return false;
    }
    if (opensHalfTheSpace(m_allowedRanges, exceptions)) {
        qWarning().noquote() << "Refusing a peer traffic request that opens half an address family or more";
        return false;
    }
    if (request.wantsKillSwitch) {
        Firewall *wall = firewall();
        if (!wall || !setHeld(true) || !wall->enablePeerTraffic(config)) {
            qWarning().noquote() << "Peer firewall configuration failed";
            return false;
        }
        // Its filters stay until the next disable: so do its exceptions.
        m_peerExceptions.add(exceptions);
        m_peerEntryCount += entries;
    }
    if (PeerTrafficHooks *hooks = PeerTrafficHooks::registered()) {
        hooks->prepareActivation(config, request.uplinkAdapterIndex);
        hooks->applySplitTunnel(config, request.tunnelAdapterIndex);
    }
    return true;
}

} // namespace corvel
