#pragma once

#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include "service/network/killswitch/ipv4coverage.h"
#include "service/network/killswitch/peertrafficrequest.h"

namespace corvel {

class Firewall;

// The service's front for every request that blocks traffic. It keeps the
// ranges that may bypass the kill switch, reads the machine-wide strict flag
// afresh whenever it matters, and drives the firewall, which keeps the
// policy and its nftables table. In strict mode everything stays blocked even while no tunnel is
// up, from the service's start on. Once a connection's kill switch is on,
// the block is held the same way through every end of its tunnel the user
// did not ask for (the tunnel dying, a reconnect, a new connection, the
// service's stop, kill or restart), until release() lifts it. What the
// allowed ranges and the peers' records let past it never adds up to half
// an address family, and what they name never to more than kMaxEntries.
// Main thread only; failures answer false and go to the log.
class KillSwitch : public QObject
{
    Q_OBJECT

public:
    // The one kill switch of the process, created on first use and kept.
    static KillSwitch *instance();
    static bool isValidRange(const QString &range);

    // The most addresses and ranges it filters at once: the allowed ranges
    // and every peer's server, sites and DNS servers until the next disable.
    // Each is a set element that every change of the firewall's table
    // loads anew, so the bound keeps each change, and each caller's wait,
    // short.
    static constexpr qsizetype kMaxEntries = 4096;

    // At service start: blocks everything when the strict flag is set or a
    // block was held when the last run ended.
    bool init();
    bool isStrictKillSwitchEnabled() const;
    // Whether a connection's kill switch holds its block until release().
    bool isHeld() const { return m_held; }
    // Whether the rules must outlive the process: strict mode, or a hold.
    bool blocksWithoutTunnel() const { return m_held || isStrictKillSwitchEnabled(); }
    // Blocks everything and forgets the allowed ranges.
    bool disableAllTraffic();
    // The tunnel's filters and exceptions go; while the block is held or in
    // strict mode everything is blocked in their place, else nothing is.
    bool disableKillSwitch();
    // The user's disconnect: the hold ends, then as disableKillSwitch.
    bool release();
    // A negative index blocks everything, another permits that adapter.
    // Holds the block from then on.
    // The client's record is read once here; one whose split-tunnel type is
    // unknown still blocks everything and answers false.
    bool enableKillSwitch(const QJsonObject &excludeAddr, int vpnAdapterIndex);
    bool enableKillSwitch(SplitTunnelType splitTunnelType, int vpnAdapterIndex);
    // Stores the strict flag, then applies it; a held block stays.
    bool refresh(bool enabled);
    bool addAllowedRange(const QStringList &ranges);
    bool resetAllowedRange(const QStringList &ranges);
    // The client's record is read once into a request, refused whole when
    // any part of it is.
    bool enablePeerTraffic(const QJsonObject &configStr);
    bool enablePeerTraffic(const PeerTrafficRequest &request);

    QStringList allowedRanges() const { return m_allowedRanges; }

private:
    KillSwitch();

    static Firewall *firewall();
    // The ranges take effect and are kept only once the firewall took them.
    bool applyAllowedRanges(const QStringList &ranges, const char *tooWide);
    bool opensHalfTheSpace(const QStringList &allowedRanges, const QStringList &newPeerExceptions = {}) const;
    bool holdsTooMany(qsizetype allowedRanges, qsizetype newPeerEntries = 0) const;
    bool writeStrictFlag(bool enabled);
    // Kept on disk so that a stop, a kill or a crash of the service does not
    // end it. False when the change could not be stored.
    bool setHeld(bool held);
    // The tunnel's exceptions go and everything is blocked in their place.
    bool blockEverythingWithoutTunnel(Firewall &wall);

    QStringList m_allowedRanges;
    // What the peers' filters installed since the last disable let out, and
    // how many addresses and ranges they name.
    Ipv4Coverage m_peerExceptions;
    qsizetype m_peerEntryCount = 0;
    // A disable that the firewall's fallback starts inside another one.
    bool m_disabling = false;
    bool m_held = false;
};

} // namespace corvel
