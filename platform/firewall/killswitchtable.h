#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>

namespace corvel {

// Addresses of one family, both ends included.
struct AddressRange
{
    QHostAddress first;
    QHostAddress last;

    bool operator==(const AddressRange &) const = default;
};

// What the kill switch lets pass and what it blocks, in the order the
// kernel asks. Loopback and DHCP always pass. An empty policy is no table.
struct KillSwitchPolicy
{
    // Every port of these: the tunnel's server, the sites it leaves
    // outside, and the ranges the user allowed.
    QList<AddressRange> peerExceptions;
    QList<AddressRange> allowedRanges;
    // DNS (TCP and UDP port 53) to these passes, and to no other server
    // while blocksOtherDns holds.
    QList<QHostAddress> dnsServers;
    bool blocksOtherDns = false;
    // Everything through the tunnel's links, by index.
    QList<quint32> tunnelLinks;
    // Then blocked: everything to these (the sites the tunnel carries), or
    // everything at all (strict mode, a held block).
    QList<AddressRange> blockedRanges;
    bool blocksEverything = false;

    bool isEmpty() const { return *this == KillSwitchPolicy {}; }
    bool operator==(const KillSwitchPolicy &) const = default;
};

namespace nftables {

// The service's table; nothing else of the machine's ruleset is touched.
inline constexpr char kTableName[] = "kestrelyard";

// One nft transaction (JSON) that replaces the table with the policy's:
// named sets of addresses, a chain for each of the output and input hooks
// (with the chains they jump to), and, while the policy blocks anything, one
// for the forward hook that lets what the machine forwards pass only
// through the tunnel's links or between allowed local networks; verdicts.
// The table is added, deleted and added again, so the batch takes whether
// or not it existed, and the kernel swaps the rules at once. An empty
// policy only removes the table.
QByteArray replaceTable(const KillSwitchPolicy &policy);

} // namespace nftables

} // namespace corvel
