#pragma once

#include <QString>

class TunnelLab;

// The lab's check of traffic through the location in use. Which road is up
// shows in the client namespace's TUN links: the owned adapter alone for
// OpenVPN, tun2 alone for Xray VLESS, both for the smart mode (OpenVPN with
// the proxy core beside it). The site behind the servers answers only what
// comes through them. OpenVPN carries a ping to it; the proxy core's roads
// get an HTTPS request instead, as ICMP does not pass tun2socks, and the web
// server's log must show it came through the road's server: the VLESS
// server's address, or the OpenVPN tunnel's.
class TrafficCheck
{
public:
    TrafficCheck(TunnelLab &tunnel, QString vlessAddress);

    // One line: "ok: ...", "none: ..." or why nothing was checked; with a
    // tunnel up, then "; kill switch: blocked (...)" or "; kill switch: let
    // through (...)".
    QString run();

private:
    QString throughTheTunnel(const QStringList &links);
    QString killSwitchVerdict() const;
    QString pingThroughOpenVpn(const QString &link);
    QString requestThroughCore(const QString &road, const QString &expectedPeer, const QString &server);
    QString counters(const QString &link) const;
    QString linkAddress(const QString &link) const;
    QString peerOf(const QString &marker) const;

    TunnelLab &m_tunnel;
    QString m_vlessAddress;
    int m_requests = 0;
};
