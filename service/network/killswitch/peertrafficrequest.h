#pragma once

#include <QJsonObject>
#include <QStringList>

#include <optional>

#include "service/tunnelconfig/interfaceconfig.h"

namespace corvel {

enum class SplitTunnelType { AllSites = 0, OnlyForwardSites = 1, AllExceptSites = 2 };

// A connection's request to let its peer's traffic past the kill switch, read
// once from the client's record and checked as a whole; everything after
// works on this value.
struct PeerTrafficRequest
{
    // The most sites, DNS servers or apps one request names: no more than the
    // kill switch filters at once.
    static constexpr qsizetype kMaxListEntries = 4096;
    // The most bytes the client's record takes as JSON: its lists at their
    // longest, each entry an address, a range or a program's path.
    static constexpr qsizetype kMaxRecordBytes = 512 * 1024;

    QString server; // one unicast IPv4 host
    SplitTunnelType splitTunnelType = SplitTunnelType::AllSites;
    QStringList sites; // IPv4 addresses and ranges, none wider than a /8
    QString primaryDnsServer; // empty: none
    QString secondaryDnsServer;
    QStringList allowedDnsServers;
    QString gateway;
    QStringList appsOutsideTheTunnel;
    bool wantsKillSwitch = false;
    int uplinkAdapterIndex = 0;
    int tunnelAdapterIndex = 0;

    // The tunnel interface it describes: DNS servers, gateway, server, the
    // ranges of its split-tunnel type and what stays outside the tunnel.
    InterfaceConfig interfaceConfig() const;

    // The client's record as a request; none, with the reason, when any part
    // of it is refused:
    // - "vpnServer" is exactly one unicast IPv4 host (bare or /32);
    // - "splitTunnelType" is absent (all sites) or one of the three types;
    // - "splitTunnelSites" holds no site wider than a /8; an entry that is no
    //   IPv4 address or range is skipped with a warning, and a range's host
    //   bits are cleared, so that a broken entry never turns into a wide-open
    //   range;
    // - every DNS server it names ("dns1", "dns2", "allowedDnsServers") is
    //   one unicast IPv4 address written plainly ("dns1" and "dns2" may also
    //   be absent or empty);
    // - no list holds more than kMaxListEntries entries.
    // "killSwitchOption" asks for the per-peer filters: JSON true, or a text
    // other than empty, "0" or "false" in any letter case.
    static std::optional<PeerTrafficRequest> read(const QJsonObject &record, QString *refusal = nullptr);
};

// "splitTunnelType" of a kill-switch request: all sites when absent, the type
// when it is 0, 1 or 2; none for any other value, a text included.
std::optional<SplitTunnelType> readSplitTunnelType(const QJsonObject &record);

} // namespace corvel
