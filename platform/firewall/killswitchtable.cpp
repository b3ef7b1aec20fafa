#include "platform/firewall/killswitchtable.h"

#include <algorithm>
#include <bit>
#include <charconv>

namespace corvel::nftables {

namespace {

// The batch is written as JSON text by hand: building it through QJson's
// containers took longer than the kernel takes to load the table. Every
// name and text in it is this file's own, so nothing needs escaping.
using Json = QByteArray;

using Wide = unsigned __int128;

struct Interval
{
    Wide low = 0;
    Wide high = 0;
};

Wide wideOf(const QHostAddress &address)
{
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return address.toIPv4Address();
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    Wide value = 0;
    for (const quint8 byte : bytes.c)
        value = (value << 8) | byte;
    return value;
}

// Each element in a few appends and no allocation of its own: the sets
// hold thousands of them.
void appendNumber(Json &text, unsigned number)
{
    char buffer[12];
    text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, number).ptr - buffer);
}

void appendAddress(Json &text, Wide value, bool ipv4)
{
    if (!ipv4) {
        Q_IPV6ADDR bytes;
        for (int i = 15; i >= 0; --i, value >>= 8)
            bytes.c[i] = quint8(value & 0xff);
        text += '"' + QHostAddress(bytes).toString().toLatin1() + '"';
        return;
    }
    text += '"';
    for (int shift = 24; shift >= 0; shift -= 8) {
        appendNumber(text, unsigned((value >> shift) & 0xff));
        text += shift > 0 ? '.' : '"';
    }
}

// An address, a prefix where the interval is one, else a range.
void appendElement(Json &text, const Interval &interval, bool ipv4)
{
    const Wide span = interval.high - interval.low;
    if (span == 0) {
        appendAddress(text, interval.low, ipv4);
    } else if ((span & (span + 1)) == 0 && (interval.low & span) == 0) {
        const int hostBits = std::popcount(quint64(span)) + std::popcount(quint64(span >> 64));
        text += R"({"prefix":{"addr":)";
        appendAddress(text, interval.low, ipv4);
        text += R"(,"len":)";
        appendNumber(text, unsigned((ipv4 ? 32 : 128) - hostBits));
        text += "}}";
    } else {
        text += R"({"range":[)";
        appendAddress(text, interval.low, ipv4);
        text += ',';
        appendAddress(text, interval.high, ipv4);
        text += "]}";
    }
}

// One family's intervals, sorted, overlaps and neighbours joined (the
// kernel refuses overlapping intervals in one set).
QList<Interval> joined(const QList<AddressRange> &ranges, bool ipv4)
{
    const auto family = ipv4 ? QAbstractSocket::IPv4Protocol : QAbstractSocket::IPv6Protocol;
    QList<Interval> intervals;
    intervals.reserve(ranges.size());
    for (const AddressRange &range : ranges) {
        if (range.first.protocol() != family || range.last.protocol() != family)
            continue;
        const Wide first = wideOf(range.first), last = wideOf(range.last);
        intervals.append({ std::min(first, last), std::max(first, last) });
    }
    std::sort(intervals.begin(), intervals.end(), [](const Interval &a, const Interval &b) { return a.low < b.low; });
    QList<Interval> merged;
    merged.reserve(intervals.size());
    for (const Interval &interval : std::as_const(intervals)) {
        if (!merged.isEmpty() && (interval.low <= merged.last().high || interval.low - 1 == merged.last().high))
            merged.last().high = std::max(merged.last().high, interval.high);
        else
            merged.append(interval);
    }
    return merged;
}

// A set's elements; empty for none.
Json elements(const QList<Interval> &intervals, bool ipv4)
{
    Json text;
    text.reserve(intervals.size() * 48);
    for (const Interval &interval : intervals) {
        if (!text.isEmpty())
            text += ',';
        appendElement(text, interval, ipv4);
    }
    return text;
}

// The networks of a coarse prefix (an IPv4 /16, an IPv6 /32) that hold
// any blocked address: a lookup of constant cost that settles most packets
// before the search through the blocked intervals.
int coarseHostBits(bool ipv4)
{
    return ipv4 ? 16 : 96;
}

// The mask that leaves an address's coarse network.
Json coarseMask(bool ipv4)
{
    const Wide all = ipv4 ? 0xffffffffu : ~Wide(0);
    Json text;
    appendAddress(text, (all >> coarseHostBits(ipv4)) << coarseHostBits(ipv4), ipv4);
    return text;
}

// The coarse networks of the intervals; none where there would be more
// than a few thousand, so that a wide range costs no huge set.
Json coarseElements(const QList<Interval> &intervals, bool ipv4)
{
    constexpr Wide kMaxNetworks = 4096;
    const int hostBits = coarseHostBits(ipv4);
    Wide count = 0;
    for (const Interval &interval : intervals) {
        count += (interval.high >> hostBits) - (interval.low >> hostBits) + 1;
        if (count > kMaxNetworks)
            return {};
    }
    Json text;
    Wide last = ~Wide(0);
    for (const Interval &interval : intervals) {
        for (Wide network = interval.low >> hostBits; network <= interval.high >> hostBits; ++network) {
            if (network == last)
                continue;
            if (!text.isEmpty())
                text += ',';
            appendAddress(text, network << hostBits, ipv4);
            last = network;
        }
    }
    return text;
}

QList<AddressRange> singles(const QList<QHostAddress> &addresses)
{
    QList<AddressRange> ranges;
    for (const QHostAddress &address : addresses)
        ranges.append({ address, address });
    return ranges;
}

Json quoted(const Json &text)
{
    return '"' + text + '"';
}

Json list(const QList<Json> &items)
{
    return '[' + items.join(',') + ']';
}

Json anonymousSet(const QList<Json> &items)
{
    return R"({"set":)" + list(items) + '}';
}

Json object(const char *kind, const Json &body)
{
    return R"({")" + Json(kind) + R"(":)" + body + '}';
}

// The members of an object of this table.
Json ofTable(const Json &more)
{
    return R"("family":"inet","table":")" + Json(kTableName) + R"(",)" + more;
}

Json table(const char *verb)
{
    return object(verb, object("table", R"({"family":"inet","name":")" + Json(kTableName) + R"("})"));
}

Json match(const Json &left, const Json &right)
{
    return object("match", R"({"op":"==","left":)" + left + R"(,"right":)" + right + '}');
}

Json meta(const Json &key)
{
    return object("meta", R"({"key":)" + quoted(key) + '}');
}

Json payload(const char *protocol, const char *field)
{
    return object("payload", R"({"protocol":")" + Json(protocol) + R"(","field":")" + field + R"("})");
}

const Json kAccept = R"({"accept":null})";
const Json kDrop = R"({"drop":null})";

// The rules of one chain: the packet's far end is the destination going
// out, the source coming in.
class Chain
{
public:
    // A base chain on the hook of its name, or one that rules jump to.
    Chain(const Json &name, bool outbound, bool base) : m_name(name), m_out(outbound)
    {
        Json body = ofTable(R"("name":)" + quoted(name));
        if (base)
            body += R"(,"type":"filter","hook":)" + quoted(name) + R"(,"prio":0,"policy":"accept")";
        m_commands.append(object("add", object("chain", '{' + body + '}')));
    }

    void rule(QList<Json> expressions, const Json &verdict, const char *comment)
    {
        expressions.append(verdict);
        m_commands.append(object("add", object("rule", '{' + ofTable(R"("chain":)" + quoted(m_name)
                                                                     + R"(,"comment":)" + quoted(comment)
                                                                     + R"(,"expr":)" + list(expressions))
                                                                + '}')));
    }

    Json jump() const { return object("jump", R"({"target":)" + quoted(m_name) + '}'); }
    Json farAddress(bool ipv4) const { return payload(ipv4 ? "ip" : "ip6", m_out ? "daddr" : "saddr"); }
    Json port(const char *protocol, bool local) const { return payload(protocol, m_out == local ? "sport" : "dport"); }
    Json link(const char *what) const { return meta((m_out ? "o" : "i") + Json(what)); }
    const QList<Json> &commands() const { return m_commands; }

private:
    Json m_name;
    bool m_out;
    QList<Json> m_commands;
};

// A family's set of the kind: "exceptions4", "blocked6".
Json setName(const char *kind, bool ipv4)
{
    return Json(kind).append(ipv4 ? '4' : '6');
}

// Whether the table judges what the machine forwards: whenever it blocks
// anything of the machine's own.
bool judgesForwarded(const KillSwitchPolicy &policy)
{
    return policy.blocksEverything || policy.blocksOtherDns || !policy.blockedRanges.isEmpty();
}

// The named sets of a table's addresses; a rule that would look up an
// empty one is left out, and so is the set.
class Sets
{
public:
    explicit Sets(const KillSwitchPolicy &policy)
    {
        for (const bool ipv4 : { true, false }) {
            add(setName("exceptions", ipv4), ipv4,
                elements(joined(policy.peerExceptions + policy.allowedRanges, ipv4), ipv4));
            // The local networks alone, for what the machine forwards.
            if (judgesForwarded(policy))
                add(setName("local", ipv4), ipv4, elements(joined(policy.allowedRanges, ipv4), ipv4));
            add(setName("dns", ipv4), ipv4, elements(joined(singles(policy.dnsServers), ipv4), ipv4));
            if (policy.blocksEverything)
                continue;
            const QList<Interval> blocked = joined(policy.blockedRanges, ipv4);
            add(setName("blocked", ipv4), ipv4, elements(blocked, ipv4));
            if (has(setName("blocked", ipv4)))
                add(setName("blockednets", ipv4), ipv4, coarseElements(blocked, ipv4), false);
        }
    }

    bool has(const Json &name) const { return m_names.contains(name); }
    const QList<Json> &commands() const { return m_commands; }

private:
    void add(const Json &name, bool ipv4, const Json &elements, bool intervals = true)
    {
        if (elements.isEmpty())
            return;
        const Json type = ipv4 ? "ipv4_addr" : "ipv6_addr";
        m_commands.append(object("add", object("set", '{' + ofTable(R"("name":)" + quoted(name) + R"(,"type":)"
                                                                    + quoted(type)
                                                                    + (intervals ? R"(,"flags":["interval"])" : "")
                                                                    + R"(,"elem":[)" + elements + "]")
                                                               + '}')));
        m_names.append(name);
    }

    QList<Json> m_commands;
    QList<Json> m_names;
};

// The tunnel's links as a rule compares a link with them; empty for none.
// Mostly one link: a comparison, which costs less than a lookup.
Json tunnelLinks(const KillSwitchPolicy &policy)
{
    QList<Json> links;
    for (const quint32 link : policy.tunnelLinks)
        links.append(Json::number(link));
    if (links.isEmpty())
        return {};
    return links.size() == 1 ? links.first() : anonymousSet(links);
}

// The rules of one direction; first match decides, no match passes. Every
// packet is asked, so no flow outlives a block, and no connection tracking
// is needed: the rules going in mirror those going out, so what was let out
// is let back. Each rule costs every packet that walks past it, so the base
// chain only sends DNS, and what would be blocked, to chains of their own:
// what passes is asked only of the packets it could change anything for.
QList<Json> directionRules(const KillSwitchPolicy &policy, const Sets &sets, bool outbound)
{
    const Json hook = outbound ? "output" : "input";
    Chain chain(hook, outbound, true);
    Chain dns(hook + "_dns", outbound, false);
    Chain blocked(hook + "_blocked", outbound, false);
    // The far end is in a family's set of the kind, where the table has one.
    const auto inSets = [&](Chain &to, const char *kind, const Json &verdict, const char *comment) {
        for (const bool ipv4 : { true, false }) {
            if (sets.has(setName(kind, ipv4)))
                to.rule({ match(to.farAddress(ipv4), quoted('@' + setName(kind, ipv4))) }, verdict, comment);
        }
    };
    const Json loopback = match(chain.link("iftype"), quoted("loopback"));

    const bool dnsChain = policy.blocksOtherDns || sets.has("dns4") || sets.has("dns6");
    if (dnsChain) {
        chain.rule({ match(chain.port("th", false), "53"), match(meta("l4proto"), anonymousSet({ "6", "17" })) },
                   dns.jump(), "DNS");
        dns.rule({ loopback }, kAccept, "loopback");
        inSets(dns, "exceptions", kAccept, "exceptions");
        inSets(dns, "dns", kAccept, "DNS servers");
        if (policy.blocksOtherDns)
            dns.rule({}, kDrop, "other DNS");
    }

    if (policy.blocksEverything) {
        chain.rule({}, blocked.jump(), "blocked");
    } else {
        // Most packets that pass are settled by the coarse lookup, which
        // costs a fraction of the search through the blocked intervals.
        for (const bool ipv4 : { true, false }) {
            if (!sets.has(setName("blocked", ipv4)))
                continue;
            QList<Json> lookups;
            if (sets.has(setName("blockednets", ipv4)))
                lookups.append(match(object("&", list({ chain.farAddress(ipv4),
                                                        coarseMask(ipv4) })),
                                     quoted('@' + setName("blockednets", ipv4))));
            lookups.append(match(chain.farAddress(ipv4), quoted('@' + setName("blocked", ipv4))));
            chain.rule(lookups, blocked.jump(), "blocked");
        }
    }
    if (const Json tunnel = tunnelLinks(policy); !tunnel.isEmpty())
        blocked.rule({ match(blocked.link("if"), tunnel) }, kAccept, "tunnel");
    blocked.rule({ loopback }, kAccept, "loopback");
    inSets(blocked, "exceptions", kAccept, "exceptions");
    // DHCP clients talk from 68 to 67 (a broadcast going out), DHCPv6
    // clients from 546 to 547.
    QList<Json> dhcp { match(meta("nfproto"), quoted("ipv4")), match(blocked.port("udp", true), "68"),
                       match(blocked.port("udp", false), "67") };
    if (outbound)
        dhcp.append(match(blocked.farAddress(true), quoted("255.255.255.255")));
    blocked.rule(dhcp, kAccept, "DHCP");
    blocked.rule({ match(meta("nfproto"), quoted("ipv6")), match(blocked.port("udp", true), "546"),
                   match(blocked.port("udp", false), "547") },
                 kAccept, "DHCPv6");
    if (!outbound) {
        // What the network says of packets that went out (unreachable, too
        // big, expired) comes from anywhere on their way.
        blocked.rule({ match(payload("icmp", "type"),
                             anonymousSet({ R"("destination-unreachable")", R"("time-exceeded")",
                                            R"("parameter-problem")" })) },
                     kAccept, "network errors");
        blocked.rule({ match(payload("icmpv6", "type"),
                             anonymousSet({ R"("destination-unreachable")", R"("packet-too-big")",
                                            R"("time-exceeded")", R"("parameter-problem")" })) },
                     kAccept, "network errors");
    }
    blocked.rule({}, kDrop, policy.blocksEverything ? "everything else" : "blocked ranges");

    // A chain goes in before the rules that jump to it.
    const bool blocks = policy.blocksEverything || sets.has("blocked4") || sets.has("blocked6");
    return (dnsChain ? dns.commands() : QList<Json>()) + (blocks ? blocked.commands() : QList<Json>())
         + chain.commands();
}

// What the machine forwards (for containers and virtual machines behind its
// NAT, or as a router) is judged apart from its own traffic, on a hook of its
// own, so the rules cost its own packets nothing. A forwarded packet has no
// near end: it passes the block only into or out of the tunnel, or between
// two allowed local networks (both its ends in them). Neither the tunnel's
// server nor the sites left outside it are open to it: they are the
// machine's own exceptions. The packets judged are those the machine's own
// would be: DNS while other DNS is blocked, and everything, or what goes to
// or comes from a blocked range.
QList<Json> forwardRules(const KillSwitchPolicy &policy, const Sets &sets)
{
    if (!judgesForwarded(policy))
        return {};
    Chain chain("forward", true, true);
    Chain blocked("forward_blocked", true, false);
    if (policy.blocksOtherDns)
        chain.rule({ match(payload("th", "dport"), "53"), match(meta("l4proto"), anonymousSet({ "6", "17" })) },
                   blocked.jump(), "DNS");
    if (policy.blocksEverything) {
        chain.rule({}, blocked.jump(), "blocked");
    } else {
        for (const bool ipv4 : { true, false }) {
            if (!sets.has(setName("blocked", ipv4)))
                continue;
            for (const char *end : { "daddr", "saddr" })
                chain.rule({ match(payload(ipv4 ? "ip" : "ip6", end), quoted('@' + setName("blocked", ipv4))) },
                           blocked.jump(), "blocked");
        }
    }
    if (const Json tunnel = tunnelLinks(policy); !tunnel.isEmpty()) {
        for (const char *side : { "oif", "iif" })
            blocked.rule({ match(meta(side), tunnel) }, kAccept, "tunnel");
    }
    for (const bool ipv4 : { true, false }) {
        if (!sets.has(setName("local", ipv4)))
            continue;
        const Json local = quoted('@' + setName("local", ipv4));
        blocked.rule({ match(payload(ipv4 ? "ip" : "ip6", "saddr"), local),
                       match(payload(ipv4 ? "ip" : "ip6", "daddr"), local) },
                     kAccept, "local networks");
    }
    blocked.rule({}, kDrop, "forwarded");
    return blocked.commands() + chain.commands();
}

} // namespace

QByteArray replaceTable(const KillSwitchPolicy &policy)
{
    QList<Json> commands { table("add"), table("delete") };
    if (!policy.isEmpty()) {
        commands.append(table("add"));
        const Sets sets(policy);
        commands += sets.commands();
        commands += directionRules(policy, sets, true);
        commands += directionRules(policy, sets, false);
        commands += forwardRules(policy, sets);
    }
    return object("nftables", list(commands));
}

} // namespace corvel::nftables
