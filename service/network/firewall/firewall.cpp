/*
 * Holds the wanted kill switch policy and loads it into the kernel as a whole table. Each public
 * change builds a complete next policy, usually from a copy of the current one, and hands it to
 * apply, which stores it only after load succeeded. The kind of change decides what a refusal
 * leads to: a second try, the fallback, or just false. The platform and the fallback are kept
 * outside the instance, so they can be set before it exists.
 */
#include "service/network/firewall/firewall.h"

#include <optional>

#include "common/logging/classloggers.h"

namespace corvel {

namespace {

Logger &log()
{
    return class_loggers::firewall;
}

// Cleared by the destructor, so deletion through the parent leaves no dangling pointer and a later
// create builds anew.
Firewall *g_instance = nullptr;

std::optional<FirewallPlatform> &configuredPlatform()
{
    static std::optional<FirewallPlatform> platform;
    return platform;
}

std::function<void()> &configuredFallback()
{
    static std::function<void()> fallback;
    return fallback;
}

// Texts that name no address of either family add nothing.
void addRange(QList<AddressRange> &ranges, const CidrAddress &range)
{
    if (range.address.protocol() == QAbstractSocket::IPv4Protocol
        || range.address.protocol() == QAbstractSocket::IPv6Protocol)
        ranges.append({ range.address, range.lastAddress() });
}

void addAddress(QList<QHostAddress> &addresses, const QString &text)
{
    const QHostAddress address(text);
    if (address.protocol() == QAbstractSocket::IPv4Protocol || address.protocol() == QAbstractSocket::IPv6Protocol)
        addresses.append(address);
}

// For the log, for example "1 exceptions, 0 allowed ranges, 2 DNS servers (no other), 1 tunnel
// links, 4 blocked ranges". The blocked ranges go unmentioned when everything is blocked.
QString summary(const KillSwitchPolicy &policy)
{
    return QStringLiteral("%1 exceptions, %2 allowed ranges, %3 DNS servers%4, %5 tunnel links, %6")
            .arg(policy.peerExceptions.size())
            .arg(policy.allowedRanges.size())
            .arg(policy.dnsServers.size())
            .arg(policy.blocksOtherDns ? QStringLiteral(" (no other)") : QString())
            .arg(policy.tunnelLinks.size())
            .arg(policy.blocksEverything ? QStringLiteral("everything else blocked")
                                         : QStringLiteral("%1 blocked ranges").arg(policy.blockedRanges.size()));
}

} // namespace

Firewall *Firewall::create(QObject *proposedParent)
{
    if (!g_instance)
        g_instance = new Firewall(configuredPlatform().value_or(FirewallPlatform::system()), proposedParent);
    return g_instance;
}

void Firewall::usePlatform(const FirewallPlatform &platform)
{
    configuredPlatform() = platform;
}

void Firewall::setFallback(std::function<void()> fallback)
{
    configuredFallback() = std::move(fallback);
}

Firewall::Firewall(const FirewallPlatform &platform, QObject *parent) : QObject(parent), m_platform(platform) {}

Firewall::~Firewall()
{
    // Lifts the table only if this instance loaded one and its policy is not empty. It calls load
    // directly, so a refusal here starts no fallback.
    if (m_loaded && !m_keepAfterExit && !m_policy.isEmpty())
        load({});
    if (g_instance == this)
        g_instance = nullptr;
}

void Firewall::closeInstance()
{
    delete g_instance;
}

void Firewall::leaveInstanceInPlace()
{
    if (g_instance)
        g_instance->m_keepAfterExit = true;
}

bool Firewall::dropLeftovers()
{
    // Bypasses apply: the policy does not change, and a refusal must not trigger the fallback.
    return load(m_policy);
}

bool Firewall::enableKillSwitch(int adapterIndex)
{
    log().info() << QStringLiteral("Enabling Killswitch Using Adapter:") + QString::number(adapterIndex);
    // Work on a copy, so a refused load leaves m_policy matching the kernel's table.
    KillSwitchPolicy next = m_policy;
    next.blocksOtherDns = true;
    if (adapterIndex < 0) {
        next.blocksEverything = true;
        return apply(next, Change::Blocks);
    }
    // An index given twice is listed once. An earlier blocksEverything stays set: a call with -1
    // and then one with 7 still blocks everything but what passes, now with link 7 among it.
    if (!next.tunnelLinks.contains(quint32(adapterIndex)))
        next.tunnelLinks.append(quint32(adapterIndex));
    return apply(next, Change::Opens);
}

bool Firewall::blockEverythingInstead()
{
    log().info() << "Blocking everything in place of the tunnel's exceptions";
    KillSwitchPolicy next;
    next.blocksOtherDns = true;
    next.blocksEverything = true;
    return apply(next, Change::Blocks);
}

bool Firewall::enablePeerTraffic(const InterfaceConfig &config)
{
    log().info() << QStringLiteral("Enabling traffic for peer") + config.serverPublicKey;
    KillSwitchPolicy next = m_policy;
    for (const CidrAddress &range : config.allowedIPAddressRanges)
        addRange(next.blockedRanges, range);
    for (const QString &excluded : config.excludedAddresses)
        addRange(next.peerExceptions, CidrAddress(excluded));
    for (const QString &server : { config.primaryDnsServer, config.secondaryDnsServer }) {
        addAddress(next.dnsServers, server);
        // A DNS server that is the tunnel's gateway also answers on the
        // gateway's IPv6 address.
        if (!server.isEmpty() && server == config.serverIpv4Gateway)
            addAddress(next.dnsServers, config.serverIpv6Gateway);
    }
    for (const QString &server : config.allowedDnsServers)
        addAddress(next.dnsServers, server);
    return apply(next, Change::Opens);
}

bool Firewall::allowTrafficRanges(const QStringList &ranges)
{
    KillSwitchPolicy next = m_policy;
    // Cleared first, so an empty list withdraws the ranges of the previous call.
    next.allowedRanges.clear();
    for (const QString &range : ranges)
        addRange(next.allowedRanges, CidrAddress(range));
    return apply(next, Change::Opens);
}

bool Firewall::disableKillSwitch()
{
    // Lifts neither retries nor falls back. This ends the chain when fallBack itself calls this
    // method and the kernel refuses again.
    if (!apply({}, Change::Lifts))
        return false;
    log().debug() << "Firewall Disabled!";
    return true;
}

bool Firewall::apply(const KillSwitchPolicy &next, Change change)
{
    // The second load runs only when the first was refused and the change blocks.
    if (load(next) || (change == Change::Blocks && load(next))) {
        m_policy = next;
        log().debug() << QStringLiteral("Kill switch table: ") + summary(next);
        return true;
    }
    // The result stays false even when the fallback succeeds, because the requested opening did
    // not happen; m_policy may have changed by then.
    if (change == Change::Opens)
        fallBack();
    return false;
}

// Leaves m_policy alone; storing the new policy is up to apply.
bool Firewall::load(const KillSwitchPolicy &policy)
{
    const platform::Status loaded = m_platform.nftables->run(nftables::replaceTable(policy));
    if (!loaded) {
        log().error() << "The kernel refused the kill switch's table:" << loaded.failure();
        return false;
    }
    m_loaded = true;
    return true;
}

void Firewall::fallBack()
{
    if (configuredFallback())
        configuredFallback()();
    else
        disableKillSwitch();
}

} // namespace corvel
