#pragma once

#include <QPointer>

#include <functional>

#include "service/daemon/daemon.h"

namespace corvel {

class DnsUtilsWindows;
class RouteTable;
class WindowsFirewall;

// The daemon of the Windows service. It remembers the uplink the VPN server
// is reached through and refuses per-application split tunnelling, which this
// build does not include.
class WindowsDaemon : public Daemon
{
    Q_OBJECT

public:
    // disableKillSwitch: what a failed activation falls back to.
    explicit WindowsDaemon(std::function<bool()> disableKillSwitch, QObject *parent = nullptr);
    // routes: where the uplink to the VPN server is looked up.
    WindowsDaemon(std::function<bool()> disableKillSwitch, const RouteTable &routes, QObject *parent = nullptr);
    ~WindowsDaemon() override;

    void prepareActivation(const InterfaceConfig &config, int inetAdapterIndex) override;
    void applySplitTunnel(const InterfaceConfig &config, int vpnAdapterIndex) override;
    bool run(Operation operation, const InterfaceConfig &config) override;
    TunnelUtility *tunnelUtility() override { return nullptr; }
    // Created with the daemon, as its child; nothing in this service sets
    // resolvers through it.
    DnsUtils *dnsUtility() override;

    // -1 until prepareActivation found one.
    int internetAdapterIndex() const { return m_inetAdapterIndex; }
    WindowsFirewall *firewall() const;

    // Lifts the kill switch; the firewall handed over plays no part.
    void handleActivationFailure(QPointer<WindowsFirewall> firewall);

private:
    // False, with the error logged and reported, when applications are to
    // be kept outside the tunnel.
    bool refuseAppSplitTunnel(const InterfaceConfig &config);

    const RouteTable &m_routes;
    std::function<bool()> m_disableKillSwitch;
    int m_inetAdapterIndex = -1;
    QPointer<WindowsFirewall> m_firewall;
    DnsUtilsWindows *m_dnsUtility = nullptr;
};

} // namespace corvel
