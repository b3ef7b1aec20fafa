#pragma once

#include <QCoreApplication>
#include <QJsonArray>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

#include "service/base/servicemachinesettings.h"
#include "service/daemon/daemon.h"
#include "service/network/firewall/firewall.h"
#include "service/network/firewall/firewallplatform.h"
#include "service/network/killswitch/killswitch.h"
#include "tests/doubles/platform/firewall/inmemorynftables.h"

namespace corvel::killswitchtest {

inline constexpr quint32 kUplink = 7;
inline constexpr quint32 kVpnAdapter = 5;

// A daemon that records what the kill switch tells it.
class HookDaemon : public Daemon
{
public:
    struct Call
    {
        QByteArray hook;
        InterfaceConfig config;
        int index = 0;
    };

    void prepareActivation(const InterfaceConfig &config, int inetAdapterIndex) override
    {
        calls.append({ "prepareActivation", config, inetAdapterIndex });
    }
    void applySplitTunnel(const InterfaceConfig &config, int vpnAdapterIndex) override
    {
        calls.append({ "applySplitTunnel", config, vpnAdapterIndex });
    }
    TunnelUtility *tunnelUtility() override { return nullptr; }

    QList<Call> calls;
};

// The process's kill switch over a fresh in-memory nftables, with its
// machine settings in a folder of the fixture's own, no allowed range and no
// peer.
class KillSwitchFixture
{
public:
    KillSwitchFixture()
    {
        qputenv("KY_MACHINE_SETTINGS_DIR", m_dir.filePath(QStringLiteral("machine")).toUtf8());
        Firewall::usePlatform({ m_nftables });
        setStrict(false);
        // The kill switch outlives the fixtures: what an earlier one let out
        // or held goes with a release.
        killSwitch().release();
        killSwitch().resetAllowedRange({});
    }
    ~KillSwitchFixture()
    {
        delete Firewall::create(nullptr);
        qunsetenv("KY_MACHINE_SETTINGS_DIR");
    }

    static KillSwitch &killSwitch() { return *KillSwitch::instance(); }
    InMemoryNftables &nftables() { return *m_nftables; }
    Decision decide(const Packet &packet) const { return m_nftables->decide(packet); }
    Verdict verdict(const Packet &packet) const { return decide(packet).verdict; }
    // What the kernel's table holds, in the kill switch's terms.
    static KillSwitchPolicy policy() { return Firewall::create(nullptr)->policy(); }
    QJsonArray table() const { return m_nftables->ruleset().objects; }

    static platform::MachineSettings settings()
    {
        return serviceMachineSettings();
    }
    static bool setStrict(bool strict) { return settings().setValue(QStringLiteral("strictKillSwitchEnabled"), strict).ok(); }
    static QVariant storedStrict() { return settings().value(QStringLiteral("strictKillSwitchEnabled")); }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<InMemoryNftables> m_nftables = std::make_shared<InMemoryNftables>();
};

// Whether everything the earlier policy let pass or blocked, the later one
// still does.
inline bool keeps(const KillSwitchPolicy &earlier, const KillSwitchPolicy &later)
{
    const auto within = [](const auto &part, const auto &whole) {
        return std::all_of(part.cbegin(), part.cend(), [&](const auto &entry) { return whole.contains(entry); });
    };
    return within(earlier.peerExceptions, later.peerExceptions) && within(earlier.allowedRanges, later.allowedRanges)
        && within(earlier.dnsServers, later.dnsServers) && within(earlier.tunnelLinks, later.tunnelLinks)
        && within(earlier.blockedRanges, later.blockedRanges) && (!earlier.blocksOtherDns || later.blocksOtherDns)
        && (!earlier.blocksEverything || later.blocksEverything);
}

} // namespace corvel::killswitchtest
