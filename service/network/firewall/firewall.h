#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

#include "platform/firewall/killswitchtable.h"
#include "service/network/firewall/firewallplatform.h"
#include "service/tunnelconfig/interfaceconfig.h"

namespace corvel {

// Keeps the kill switch's policy and its one nftables table. Every change
// is one transaction that replaces the table with the changed policy's; one
// the kernel refuses leaves the table, and the policy here, as they were.
// The table ends with the process unless asked to outlive it.
class Firewall : public QObject
{
    Q_OBJECT
public:
    // The one firewall of the process; the first caller's parent is taken,
    // later ones are ignored.
    static Firewall *create(QObject *proposedParent);
    // The platform that the next create builds on; the machine's by default.
    static void usePlatform(const FirewallPlatform &platform);
    // What a refused change that would open something falls back to: the
    // kill switch's disable, which lifts the table (or blocks everything
    // when the block is held or strict). Until one is set, the firewall
    // lifts its own table.
    static void setFallback(std::function<void()> fallback);

    ~Firewall() override;

    // The tunnel's link passes (a negative index: everything is blocked but
    // what passes) and DNS goes to the named servers only; added to what
    // passes or is blocked already. Loopback and DHCP always pass.
    bool enableKillSwitch(int adapterIndex);
    // Everything blocked but loopback and DHCP, in place of all the rest,
    // so no earlier exception survives.
    bool blockEverythingInstead();
    // The peer's server, the sites it leaves outside and its DNS servers
    // pass; the sites it carries are blocked outside the tunnel.
    bool enablePeerTraffic(const InterfaceConfig &config);
    // These ranges pass, in place of those of the previous call.
    bool allowTrafficRanges(const QStringList &ranges);
    bool disableKillSwitch();
    // At start, once the kill switch holds what it must: the table a killed
    // run left goes, or becomes this one's.
    bool dropLeftovers();
    // At the process's end: the table goes.
    static void closeInstance();
    // At the process's end instead: the table stays in the kernel, blocking
    // as it does, until the next start takes it over.
    static void leaveInstanceInPlace();

    // What the kernel's table holds.
    const KillSwitchPolicy &policy() const { return m_policy; }

private:
    Firewall(const FirewallPlatform &platform, QObject *parent);

    // A refused block is tried once more, never fallen back from: that
    // would lift what blocks now. A refused opening falls back.
    enum class Change { Opens, Blocks, Lifts };
    bool apply(const KillSwitchPolicy &next, Change change);
    bool load(const KillSwitchPolicy &policy);
    void fallBack();

    FirewallPlatform m_platform;
    KillSwitchPolicy m_policy;
    bool m_loaded = false;
    bool m_keepAfterExit = false;
};

} // namespace corvel
