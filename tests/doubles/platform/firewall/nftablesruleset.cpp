/*
 * Decides what a stored nftables ruleset does with a packet, and reads and writes such rulesets as
 * JSON. A decision starts at the base chains of the packet's hook, walks each chain's rules in
 * list order and runs a rule's statements from the first on, until a match fails or a verdict
 * falls. For a match, the left side becomes a value taken from the packet, and the right side is
 * then read as that same kind of value and compared. A construct the evaluation meets and does not
 * know ends the process through qFatal.
 */
#include "tests/doubles/platform/firewall/nftablesruleset.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QSaveFile>

#include <cstring>
#include <variant>

#include <net/if.h>

namespace corvel {

namespace {

using Value = std::variant<quint32, QHostAddress, QString>;

// Declared noreturn because functions with a return value end in a call to it on their unhandled
// paths.
[[noreturn]] void unknown(const char *what, const QJsonValue &json)
{
    // A JSON document holds only an array or an object at its top, so the value is wrapped in an
    // array to be printed whatever its type.
    qFatal("The ruleset evaluator does not know this %s: %s", what,
           QJsonDocument(QJsonArray { json }).toJson(QJsonDocument::Compact).constData());
}

// Negative, zero or positive as a lies below, at or above b; nothing for
// addresses of two families.
std::optional<int> compareAddresses(const QHostAddress &a, const QHostAddress &b)
{
    // Without an order between families, neither equality nor a range can hold for such a pair.
    if (a.protocol() != b.protocol())
        return std::nullopt;
    if (a.protocol() == QAbstractSocket::IPv4Protocol)
        return a.toIPv4Address() < b.toIPv4Address() ? -1 : (a.toIPv4Address() > b.toIPv4Address() ? 1 : 0);
    const Q_IPV6ADDR x = a.toIPv6Address(), y = b.toIPv6Address();
    // The bytes stand in network order, most significant first, so comparing them as memory gives
    // the numeric order. Only the sign of the result has a meaning.
    return std::memcmp(x.c, y.c, sizeof x.c);
}

bool isOutbound(const Packet &packet)
{
    return packet.direction == PacketDirection::Outbound;
}

// Other protocols, ICMP among them, have no ports, so a port expression finds nothing in them.
bool carriesPorts(const Packet &packet)
{
    return packet.protocol == ip_protocol::kTcp || packet.protocol == ip_protocol::kUdp;
}

// The address with only the mask's bits.
QHostAddress masked(const QHostAddress &address, const QHostAddress &mask)
{
    if (address.protocol() == QAbstractSocket::IPv4Protocol && mask.protocol() == address.protocol())
        return QHostAddress(address.toIPv4Address() & mask.toIPv4Address());
    if (address.protocol() != QAbstractSocket::IPv6Protocol || mask.protocol() != address.protocol())
        qFatal("The ruleset evaluator met a mask of another family than its address");
    Q_IPV6ADDR bytes = address.toIPv6Address();
    const Q_IPV6ADDR maskBytes = mask.toIPv6Address();
    for (int i = 0; i < 16; ++i)
        bytes.c[i] &= maskBytes.c[i];
    return QHostAddress(bytes);
}

// What the packet holds for an expression's left side; nothing where the
// kernel finds nothing (the rule then does not match, whatever it compares).
std::optional<Value> packetValue(const Packet &packet, const QJsonObject &left)
{
    const bool out = isOutbound(packet);
    if (left.contains("&")) {
        const QJsonArray operands = left.value("&").toArray();
        // The masked operand is itself an expression, so it is read by recursion; if the packet
        // lacks it, the masked value is missing as well.
        const std::optional<Value> value = packetValue(packet, operands.at(0).toObject());
        if (!value)
            return std::nullopt;
        const auto *address = std::get_if<QHostAddress>(&*value);
        if (!address)
            unknown("mask of what is no address", left);
        return masked(*address, QHostAddress(operands.at(1).toString()));
    }
    if (left.contains("meta")) {
        const QString key = left.value("meta").toObject().value("key").toString();
        if (key == "l4proto")
            return packet.protocol;
        if (key == "nfproto")
            return QString::fromLatin1(packet.family == PacketFamily::Ipv4 ? "ipv4" : "ipv6");
        if (key == "mark")
            return packet.mark;
        // An outbound packet has only an outgoing link and an inbound one only an incoming link. A
        // rule asking for the other one does not match.
        if (key == "oif" || key == "iif")
            return (key == "oif") == out ? std::optional<Value>(packet.interfaceIndex) : std::nullopt;
        if (key == "oiftype" || key == "iiftype") {
            if ((key == "oiftype") != out)
                return std::nullopt;
            // Asks the machine the test runs on for the link's type, so the index must be that of
            // a real loopback link to give "loopback"; anything else counts as "ether".
            const bool loopback = QNetworkInterface::interfaceFromIndex(int(packet.interfaceIndex)).type()
                    == QNetworkInterface::Loopback;
            return QString::fromLatin1(loopback ? "loopback" : "ether");
        }
        unknown("meta key", left);
    }
    if (left.contains("payload")) {
        const QJsonObject payload = left.value("payload").toObject();
        const QString protocol = payload.value("protocol").toString(), field = payload.value("field").toString();
        if (protocol == "ip" || protocol == "ip6") {
            const PacketFamily family = protocol == "ip" ? PacketFamily::Ipv4 : PacketFamily::Ipv6;
            // A packet carries only the remote address, which is the destination when outbound and
            // the source when inbound.
            if (field != (out ? "daddr" : "saddr"))
                unknown("address field (only the far end's is known)", left);
            return packet.family == family ? std::optional<Value>(packet.remoteAddress) : std::nullopt;
        }
        if (protocol == "icmp" || protocol == "icmpv6") {
            if (field != "type")
                unknown("ICMP field", left);
            const bool matching = protocol == "icmp"
                    ? packet.family == PacketFamily::Ipv4 && packet.protocol == ip_protocol::kIcmp
                    : packet.family == PacketFamily::Ipv6 && packet.protocol == ip_protocol::kIcmpv6;
            if (!matching)
                return std::nullopt;
            // By name, as tables write them: the numbers differ between the families.
            static const QHash<quint32, QString> v4 { { 0, "echo-reply" }, { 3, "destination-unreachable" },
                                                      { 8, "echo-request" }, { 11, "time-exceeded" },
                                                      { 12, "parameter-problem" } };
            static const QHash<quint32, QString> v6 { { 1, "destination-unreachable" }, { 2, "packet-too-big" },
                                                      { 3, "time-exceeded" }, { 4, "parameter-problem" },
                                                      { 128, "echo-request" }, { 129, "echo-reply" } };
            return (protocol == "icmp" ? v4 : v6).value(packet.icmpType, QString::number(packet.icmpType));
        }
        if (protocol == "th" || protocol == "tcp" || protocol == "udp") {
            // "th" takes either TCP or UDP, while "tcp" and "udp" insist on their own protocol.
            if ((protocol == "tcp" && packet.protocol != ip_protocol::kTcp)
                || (protocol == "udp" && packet.protocol != ip_protocol::kUdp) || !carriesPorts(packet))
                return std::nullopt;
            if (field != "sport" && field != "dport")
                unknown("transport field", left);
            // Ports are kept as local and remote and turned into source and destination by
            // direction. With local port 5000 and remote port 443, sport is 5000 outbound and 443
            // inbound.
            return (field == "sport") == out ? packet.localPort : packet.remotePort;
        }
        unknown("payload", left);
    }
    unknown("expression", left);
}

// A scalar as the table writes it, read as the kind of the packet's value.
std::optional<Value> scalar(const QJsonValue &json, const Value &like)
{
    // Protocols, ports, marks and link indexes share this kind, so a text is tried as a protocol
    // name, then as a number, then as a link name. "udp" gives 17, "443" gives 443, and a link's
    // name gives its current index.
    if (std::holds_alternative<quint32>(like)) {
        if (json.isDouble())
            return quint32(json.toInteger());
        // Protocols by name, as the kernel lists them.
        static const QHash<QString, quint32> names { { "tcp", ip_protocol::kTcp }, { "udp", ip_protocol::kUdp },
                                                     { "icmp", ip_protocol::kIcmp },
                                                     { "ipv6-icmp", ip_protocol::kIcmpv6 } };
        const QString text = json.toString();
        if (names.contains(text))
            return names.value(text);
        bool number = false;
        const uint value = text.toUInt(&number);
        if (number)
            return quint32(value);
        // A link by name, as the kernel lists an interface's index.
        if (const uint index = ::if_nametoindex(text.toLocal8Bit().constData()))
            return quint32(index);
        // Neither a known name nor a number nor a link present on this machine.
        return std::nullopt;
    }
    if (std::holds_alternative<QHostAddress>(like))
        return QHostAddress(json.toString());
    return json.toString();
}

bool equal(const Value &value, const QJsonValue &json)
{
    const std::optional<Value> other = scalar(json, value);
    // An unreadable right side equals nothing, so "==" against a link that does not exist fails
    // while "!=" against it holds.
    if (!other)
        return false;
    // Addresses are compared by family and bytes alone, which leaves an IPv6 scope id out of it.
    if (const auto *address = std::get_if<QHostAddress>(&value))
        return compareAddresses(*address, std::get<QHostAddress>(*other)) == 0;
    return value == *other;
}

// One element of a set or of the right side: a value, a prefix or a range.
bool within(const Value &value, const QJsonValue &element)
{
    const QJsonObject object = element.toObject();
    // A plain string or number turns into an empty object here, which tells it apart from a
    // prefix, a range or a wrapped element.
    if (object.isEmpty())
        return equal(value, element);
    const auto *address = std::get_if<QHostAddress>(&value);
    if (object.contains("range")) {
        const QJsonArray ends = object.value("range").toArray();
        if (const auto *number = std::get_if<quint32>(&value)) {
            // Both ends belong to the range and may be numbers or texts: 1000 to 2000 holds 1000
            // and 2000 but not 2001. An end that cannot be read makes the range hold nothing.
            const std::optional<Value> low = scalar(ends.at(0), value), high = scalar(ends.at(1), value);
            return low && high && std::get<quint32>(*low) <= *number && *number <= std::get<quint32>(*high);
        }
        if (!address)
            return false;
        const std::optional<int> fromLow = compareAddresses(*address, QHostAddress(ends.at(0).toString()));
        const std::optional<int> toHigh = compareAddresses(*address, QHostAddress(ends.at(1).toString()));
        // Both comparisons must have a result, so an address of another family than the ends lies
        // outside the range.
        return fromLow && toHigh && *fromLow >= 0 && *toHigh <= 0;
    }
    if (object.contains("prefix")) {
        const QJsonObject prefix = object.value("prefix").toObject();
        const QHostAddress network(prefix.value("addr").toString());
        return address && network.protocol() == address->protocol()
            && address->isInSubnet(network, prefix.value("len").toInt(-1));
    }
    // A set element with attributes of its own is wrapped in "elem"; only its "val" is compared,
    // and that may again be a prefix or a range.
    if (object.contains("elem"))
        return within(value, object.value("elem").toObject().value("val"));
    unknown("set element", element);
}

// Walks the object list for one question at a time. walk() and ruleVerdict() call each other for
// jumps, with the depth passed along, and nothing is kept between calls.
class Evaluator
{
public:
    explicit Evaluator(const QJsonArray &objects) : m_objects(objects) {}

    // Of any table when none is named.
    QJsonArray setElements(const QString &table, const QString &name) const
    {
        // The first set that fits wins. An unknown name gives an empty array, so a match against
        // it holds for no value.
        for (const QJsonValue &item : m_objects) {
            const QJsonObject set = item.toObject().value("set").toObject();
            if (set.value("name").toString() == name && (table.isEmpty() || set.value("table").toString() == table))
                return set.value("elem").toArray();
        }
        return {};
    }

    bool holds(const Value &value, const QJsonValue &right, const QString &table) const
    {
        // "@name" refers to a set of the rule's own table; the sign is cut off before the lookup.
        if (right.isString() && right.toString().startsWith(u'@')) {
            const QJsonArray elements = setElements(table, right.toString().mid(1));
            return std::any_of(elements.begin(), elements.end(), [&](const QJsonValue &e) { return within(value, e); });
        }
        // Anonymous sets come either as a bare array or under "set"; both hold when one element
        // does.
        if (right.isArray() || right.toObject().contains("set")) {
            const QJsonArray elements = right.isArray() ? right.toArray() : right.toObject().value("set").toArray();
            return std::any_of(elements.begin(), elements.end(), [&](const QJsonValue &e) { return within(value, e); });
        }
        return within(value, right);
    }

    bool matches(const Packet &packet, const QJsonObject &match, const QString &table) const
    {
        // A value the packet lacks fails the match before the operator is looked at, so "!=" fails
        // as well.
        const std::optional<Value> value = packetValue(packet, match.value("left").toObject());
        if (!value)
            return false;
        const QString op = match.value("op").toString();
        const bool held = holds(*value, match.value("right"), table);
        if (op == "==" || op == "in")
            return held;
        if (op == "!=")
            return !held;
        unknown("operator", match);
    }

    // The verdict of the chain's first rule that decides, with its comment;
    // nothing when the packet reaches the chain's end or a return. A jump
    // walks the chain it names and comes back unless that one decided.
    std::optional<Decision> walk(const Packet &packet, const QString &table, const QString &name, int depth = 0) const
    {
        // A base chain starts at depth 0, so sixteen nested jumps pass and the seventeenth ends
        // the process. Chains that jump in a circle stop here too.
        if (depth > 16)
            qFatal("The ruleset evaluator met jumps deeper than a table of the kill switch has");
        for (const QJsonValue &item : m_objects) {
            const QJsonObject rule = item.toObject().value("rule").toObject();
            if (rule.value("table").toString() != table || rule.value("chain").toString() != name)
                continue;
            // The outer optional tells whether the chain is finished, the inner one whether it has
            // a decision. An empty outer one moves on to the next rule; a filled outer one with an
            // empty inner one ends the chain undecided.
            const std::optional<std::optional<Decision>> decided = ruleVerdict(packet, rule, depth);
            if (decided)
                return *decided;
        }
        return std::nullopt;
    }

    // Nothing when the rule does not match or hands the packet on to the
    // next rule; else the chain's answer: a decision, or none for a return.
    std::optional<std::optional<Decision>> ruleVerdict(const Packet &packet, const QJsonObject &rule, int depth) const
    {
        const QString table = rule.value("table").toString();
        const Decision decision { Verdict::Pass, rule.value("comment").toString() };
        for (const QJsonValue &expression : rule.value("expr").toArray()) {
            const QJsonObject object = expression.toObject();
            if (object.contains("match")) {
                // Matches in one rule are joined by "and": the first that fails ends the rule, and
                // later statements are not reached.
                if (!matches(packet, object.value("match").toObject(), table))
                    return std::nullopt;
            } else if (object.contains("accept")) {
                return std::optional<Decision>(decision);
            } else if (object.contains("drop")) {
                return std::optional<Decision>(Decision { Verdict::Block, decision.rule });
            } else if (object.contains("return")) {
                return std::optional<Decision>();
            } else if (object.contains("jump") || object.contains("goto")) {
                const bool jump = object.contains("jump");
                const QString target = object.value(jump ? "jump" : "goto").toObject().value("target").toString();
                // The target is looked up in the same table. If it decides, the decision carries
                // the comment of the rule inside the target, not that of the jumping rule.
                const std::optional<Decision> decided = walk(packet, table, target, depth + 1);
                // A goto does not come back, so an undecided target ends the calling chain as
                // well, and its policy applies if it is a base chain.
                if (decided || !jump)
                    return decided;
                // After an undecided jump the walk goes on with the next rule.
                return std::nullopt;
            } else if (!object.contains("counter")) {
                unknown("statement", expression);
            }
        }
        // Reached by rules without a verdict, such as one that only counts.
        return std::nullopt;
    }

    Decision decide(const Packet &packet) const
    {
        // Frames pass with no rule named, before any chain is looked at.
        if (packet.family == PacketFamily::Layer2)
            return {};
        const QString hook = isOutbound(packet) ? "output" : "input";
        Decision decision;
        for (const QJsonValue &item : m_objects) {
            const QJsonObject chain = item.toObject().value("chain").toObject();
            // Chains without a hook are entered only by a jump or goto, and objects of other kinds
            // have no hook either, so both are skipped here.
            if (chain.value("hook").toString() != hook)
                continue;
            const std::optional<Decision> decided =
                    walk(packet, chain.value("table").toString(), chain.value("name").toString());
            if (decided && decided->verdict == Verdict::Block)
                return *decided;
            // An accept ends only its own chain, so the loop goes on and a later accept replaces
            // the comment. If one chain accepts and the next has policy "drop" and no deciding
            // rule, the packet is blocked with an empty comment.
            if (decided)
                decision = *decided;
            else if (chain.value("policy").toString() == "drop")
                return { Verdict::Block, QString() };
        }
        return decision;
    }

private:
    // Held by reference, so an evaluator must not outlive the list; the ones made below last for a
    // single call.
    const QJsonArray &m_objects;
};

} // namespace

Packet Packet::ip(PacketDirection direction, const QHostAddress &remote, quint32 protocol, quint32 remotePort,
                  quint32 interfaceIndex)
{
    Packet packet;
    packet.direction = direction;
    // Any address that is not IPv4 counts as IPv6, a null address included.
    packet.family = remote.protocol() == QAbstractSocket::IPv4Protocol ? PacketFamily::Ipv4 : PacketFamily::Ipv6;
    packet.protocol = protocol;
    packet.remotePort = remotePort;
    packet.remoteAddress = remote;
    packet.interfaceIndex = interfaceIndex;
    return packet;
}

Packet Packet::frame(PacketDirection direction, quint32 interfaceIndex)
{
    Packet packet;
    packet.direction = direction;
    packet.family = PacketFamily::Layer2;
    packet.interfaceIndex = interfaceIndex;
    return packet;
}

// Changes a copy, so calls can be chained on a packet and the original can be used again.
Packet Packet::withLocalPort(quint32 port) const
{
    Packet packet = *this;
    packet.localPort = port;
    return packet;
}

Packet Packet::withMark(quint32 packetMark) const
{
    Packet packet = *this;
    packet.mark = packetMark;
    return packet;
}

Packet Packet::icmp(PacketDirection direction, const QHostAddress &remote, quint32 type, quint32 interfaceIndex)
{
    Packet packet = ip(direction, remote, ip_protocol::kIcmp, 0, interfaceIndex);
    // ip() has set the family from the address by now, so ICMP's protocol 1 becomes 58 for an IPv6
    // address.
    if (packet.family == PacketFamily::Ipv6)
        packet.protocol = ip_protocol::kIcmpv6;
    packet.icmpType = type;
    return packet;
}

int NftablesRuleset::ruleCount() const
{
    return int(std::count_if(objects.begin(), objects.end(),
                             [](const QJsonValue &item) { return item.toObject().contains("rule"); }));
}

QJsonArray NftablesRuleset::setElements(const QString &name) const
{
    // The empty table name makes the lookup take the first set of that name in any table.
    return Evaluator(objects).setElements({}, name);
}

Decision NftablesRuleset::decide(const Packet &packet) const
{
    return Evaluator(objects).decide(packet);
}

bool writeRulesetFile(const QString &path, const NftablesRuleset &ruleset)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(QJsonObject { { "nftables", ruleset.objects } }).toJson());
    // A write that failed earlier makes the commit fail too and leaves the old file in place, so
    // the result of write() needs no check of its own.
    return file.commit();
}

std::optional<NftablesRuleset> readRulesetFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
    // Text that is not JSON ends here as well, while an empty array is a valid, empty ruleset.
    if (!document.value("nftables").isArray())
        return std::nullopt;
    NftablesRuleset ruleset;
    // What `nft -j list` adds about itself is no part of the rules.
    for (const QJsonValue &item : document.value("nftables").toArray()) {
        if (!item.toObject().contains("metainfo"))
            ruleset.objects.append(item);
    }
    return ruleset;
}

} // namespace corvel
