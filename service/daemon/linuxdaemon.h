#pragma once

#include <QPointer>

#include <functional>

#include "service/daemon/daemon.h"

namespace corvel {

class Firewall;
class LinuxDnsUtils;
class RouteTable;

// The daemon of the Linux service. It remembers the uplink the VPN server
// is reached through and refuses per-application split tunnelling, which this
// build does not include.
class LinuxDaemon : public Daemon
{
    Q_OBJECT

public:
    // disableKillSwitch: what a failed activation falls back to.
    explicit LinuxDaemon(std::function<bool()> disableKillSwitch, QObject *parent = nullptr);
    // routes: where the uplink to the VPN server is looked up.
    LinuxDaemon(std::function<bool()> disableKillSwitch, const RouteTable &routes, QObject *parent = nullptr);
    ~LinuxDaemon() override;

    void prepareActivation(const InterfaceConfig &config, int inetAdapterIndex) override;
    void applySplitTunnel(const InterfaceConfig &config, int vpnAdapterIndex) override;
    bool run(Operation operation, const InterfaceConfig &config) override;
    TunnelUtility *tunnelUtility() override { return nullptr; }
    // Created with the daemon, as its child; nothing in this service sets
    // resolvers through it.
    DnsUtils *dnsUtility() override;

    // -1 until prepareActivation found one.
    int internetAdapterIndex() const { return m_inetAdapterIndex; }
    Firewall *firewall() const;

    // Lifts the kill switch; the firewall handed over plays no part.
    void handleActivationFailure(QPointer<Firewall> firewall);

private:
    // False, with the error logged and reported, when applications are to
    // be kept outside the tunnel.
    bool refuseAppSplitTunnel(const InterfaceConfig &config);

    const RouteTable &m_routes;
    std::function<bool()> m_disableKillSwitch;
    int m_inetAdapterIndex = -1;
    QPointer<Firewall> m_firewall;
    LinuxDnsUtils *m_dnsUtility = nullptr;
};

} // namespace corvel
