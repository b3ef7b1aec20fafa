#pragma once

#include <QHostAddress>
#include <QJsonArray>
#include <QString>

#include <optional>

namespace corvel {

namespace ip_protocol {
inline constexpr quint32 kIcmp = 1;
inline constexpr quint32 kTcp = 6;
inline constexpr quint32 kUdp = 17;
inline constexpr quint32 kIcmpv6 = 58;
} // namespace ip_protocol

enum class PacketDirection { Outbound, Inbound };
enum class PacketFamily { Ipv4, Ipv6, Layer2 };

// One packet on its way through the machine's hooks.
struct Packet
{
    PacketDirection direction = PacketDirection::Outbound;
    PacketFamily family = PacketFamily::Ipv4;
    quint32 protocol = ip_protocol::kTcp;
    quint32 localPort = 0;
    quint32 remotePort = 0;
    QHostAddress remoteAddress;
    // ICMP and ICMPv6: the message's type.
    quint32 icmpType = 0;
    // The link it leaves (outbound) or arrives (inbound) on.
    quint32 interfaceIndex = 0;
    quint32 mark = 0;

    // An IP packet of the address's family to (outbound) or from (inbound) the address.
    static Packet ip(PacketDirection direction, const QHostAddress &remote, quint32 protocol, quint32 remotePort,
                     quint32 interfaceIndex);
    // A layer-2 frame, which no inet hook sees.
    // An ICMP (IPv4) or ICMPv6 message of the type.
    static Packet icmp(PacketDirection direction, const QHostAddress &remote, quint32 type, quint32 interfaceIndex);
    static Packet frame(PacketDirection direction, quint32 interfaceIndex);
    Packet withLocalPort(quint32 port) const;
    Packet withMark(quint32 packetMark) const;
};

enum class Verdict { Pass, Block };

struct Decision
{
    Verdict verdict = Verdict::Pass;
    // The comment of the rule that decided; empty when none matched.
    QString rule;
};

// A ruleset as `nft -j list ruleset` writes it: its tables, sets with their
// elements, chains and rules. It decides a packet as the kernel does, for
// the expressions the kill switch writes; any other fails the test that
// meets it, rather than being guessed at.
struct NftablesRuleset
{
    QJsonArray objects;

    bool isEmpty() const { return objects.isEmpty(); }
    int ruleCount() const;
    // The addresses or links a named set holds, as the table lists them.
    QJsonArray setElements(const QString &name) const;
    // Every base chain of the packet's hook in turn: a drop is final, an
    // accept hands the packet on, a chain's end is its policy.
    Decision decide(const Packet &packet) const;
};

// Written whole and renamed into place; false when it cannot be.
bool writeRulesetFile(const QString &path, const NftablesRuleset &ruleset);
// Nothing when the file is missing or holds no ruleset.
std::optional<NftablesRuleset> readRulesetFile(const QString &path);

} // namespace corvel
