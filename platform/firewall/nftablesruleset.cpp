/*
 * Turns filters into the JSON that nft reads; it only builds objects and never talks to the
 * kernel. replaceTable goes over the ordered filters once per chain, has partsOf break a filter
 * into matches, addresses and a verdict, and holds the result as a pending rule while the filters
 * that follow have the same shape. A filter that merges adds only its addresses; one of another
 * shape flushes the pending rule through expressions, where addressSet joins the ranges. The first
 * rule that matches decides, so only neighbours within a chain may merge and their order must be
 * kept.
 */
#include "platform/firewall/nftablesruleset.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>

#include "platform/network/ownsocketmark.h"

namespace corvel::nftables {

namespace {

// chain() uses these as the hook as well as the chain's name, so they must stay names of nftables
// hooks.
const QString kOutputChain = QStringLiteral("output");
const QString kInputChain = QStringLiteral("input");
// A rule's comment holds at most this many bytes.
constexpr int kCommentBytes = 127;

QJsonObject tableObject(const QString &tableName)
{
    return { { "family", kTableFamily }, { "name", tableName } };
}

// The verb wraps the kind, which wraps the object: "add", "table" and t give {"add": {"table":
// t}}.
QJsonObject command(const char *verb, const char *kind, const QJsonObject &object)
{
    return { { verb, QJsonObject { { kind, object } } } };
}

// A base chain whose policy lets through what no rule decides, so a packet is dropped only where a
// filter's rule says so.
QJsonObject chain(const QString &tableName, const QString &name)
{
    return { { "family", kTableFamily }, { "table", tableName }, { "name", name },     { "type", "filter" },
             { "hook", name },           { "prio", 0 },         { "policy", "accept" } };
}

// With a set or a range on the right, "==" asks whether the left side lies in it.
QJsonObject match(const QJsonValue &left, const QJsonValue &right, const char *op = "==")
{
    return { { "match", QJsonObject { { "op", op }, { "left", left }, { "right", right } } } };
}

QJsonObject meta(const char *key)
{
    return { { "meta", QJsonObject { { "key", key } } } };
}

QJsonObject payload(const char *protocol, const char *field)
{
    return { { "payload", QJsonObject { { "protocol", protocol }, { "field", field } } } };
}

// Answers false for the frame layers too, so callers ask isIpLayer first; otherwise a frame filter
// would pass for an inbound one.
bool isOutbound(FilterLayer layer)
{
    return layer == FilterLayer::ConnectV4 || layer == FilterLayer::ConnectV6;
}

bool isV4(FilterLayer layer)
{
    return layer == FilterLayer::ConnectV4 || layer == FilterLayer::AcceptV4;
}

bool isIpLayer(FilterLayer layer)
{
    return layer != FilterLayer::OutboundMacFrame && layer != FilterLayer::InboundMacFrame;
}

// The widening to qint64 keeps the upper half of the quint32 range positive. A byte array becomes
// JSON null; partsOf deals with AppId and L2Flags before a value of theirs could get here.
QJsonValue valueOf(const ConditionValue &value)
{
    if (const auto *number = std::get_if<quint32>(&value))
        return qint64(*number);
    if (const auto *address = std::get_if<QHostAddress>(&value))
        return address->toString();
    return QJsonValue();
}

QJsonValue rightSide(const FilterCondition &condition)
{
    if (!condition.isRange())
        return valueOf(condition.low);
    return QJsonObject { { "range", QJsonArray { valueOf(condition.low), valueOf(*condition.high) } } };
}

// Local and remote change sides with the direction: the remote port is the dport on ConnectV4 but
// the sport on AcceptV4. "th" is the transport header, where TCP and UDP keep their ports at the
// same place.
QJsonValue leftSide(ConditionField field, FilterLayer layer)
{
    const bool out = isOutbound(layer);
    switch (field) {
    case ConditionField::IpProtocol: return meta("l4proto");
    case ConditionField::LocalPort: return payload("th", out ? "sport" : "dport");
    case ConditionField::RemotePort: return payload("th", out ? "dport" : "sport");
    case ConditionField::RemoteAddress: return payload(isV4(layer) ? "ip" : "ip6", out ? "daddr" : "saddr");
    case ConditionField::InterfaceIndex: return meta(out ? "oif" : "iif");
    case ConditionField::AppId:
    case ConditionField::L2Flags: break;
    }
    return QJsonValue();
}

// Compares only the bits under the mask, so the other bits of a socket's mark may hold anything.
QJsonObject ownSocketMark()
{
    const QJsonObject masked { { "&", QJsonArray { meta("mark"), qint64(kOwnSocketMarkMask) } } };
    return match(masked, qint64(kOwnSocketMarkBase));
}

using Wide = unsigned __int128;

// Both ends belong to the interval, and low must not exceed high. 128 bits hold an IPv6 address
// whole, so both families are sorted and merged by the same code.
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

QString addressText(Wide value, bool ipv4)
{
    if (ipv4)
        return QHostAddress(quint32(value)).toString();
    Q_IPV6ADDR bytes;
    for (int i = 15; i >= 0; --i) {
        bytes.c[i] = quint8(value & 0xff);
        value >>= 8;
    }
    return QHostAddress(bytes).toString();
}

// One filter as a rule: the matches other than the remote address, which
// rules of one shape in a row share in one set.
struct RuleParts
{
    QString chain;
    QJsonArray matches;
    // Set only when the filter has an address condition; expressions reads it only when addresses
    // is not empty.
    QJsonValue addressLeft;
    bool ipv4 = true;
    QList<Interval> addresses; // empty: no address condition
    QJsonObject verdict;
    QString comment;
    QString shape; // equal shapes in a row merge; empty: never
};

// The alternatives as few intervals as cover the same addresses, in order.
QJsonValue addressSet(QList<Interval> intervals, bool ipv4)
{
    // Once sorted by the low end, an interval can only touch the last merged one, so a single pass
    // is enough.
    std::sort(intervals.begin(), intervals.end(), [](const Interval &a, const Interval &b) { return a.low < b.low; });
    QList<Interval> merged;
    for (const Interval &interval : intervals) {
        if (!merged.isEmpty() && (interval.low <= merged.last().high || interval.low - 1 == merged.last().high)) {
            // An interval may lie wholly inside the last one, so the larger end is kept.
            merged.last().high = std::max(merged.last().high, interval.high);
            continue;
        }
        merged.append(interval);
    }
    QJsonArray elements;
    for (const Interval &interval : merged) {
        if (interval.low == interval.high)
            elements.append(addressText(interval.low, ipv4));
        else
            elements.append(QJsonObject { { "range", QJsonArray { addressText(interval.low, ipv4),
                                                                   addressText(interval.high, ipv4) } } });
    }
    if (elements.size() == 1)
        return elements.first();
    return QJsonObject { { "set", elements } };
}

// At most the bytes a comment holds, never ending inside a character.
QString fittingComment(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= kCommentBytes)
        return text;
    bytes.truncate(kCommentBytes);
    // Takes off the continuation bytes at the end, then the lead byte below. With a two-byte
    // character on bytes 127 and 128, the cut leaves its lead byte last, the loop does nothing and
    // the next check drops it, leaving 126 bytes.
    while (!bytes.isEmpty() && (quint8(bytes.back()) & 0xC0) == 0x80)
        bytes.chop(1);
    if (!bytes.isEmpty() && (quint8(bytes.back()) & 0x80))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

// What a rule asks apart from the remote address: filters of equal shape
// differ only in their addresses. Empty for a filter without an address
// condition, which never merges.
QString shapeOf(const Filter &filter)
{
    bool hasAddress = false;
    QStringList parts { QString::number(int(filter.layer)), QString::number(int(filter.action)) };
    for (const FilterCondition &condition : filter.conditions) {
        if (condition.field == ConditionField::RemoteAddress) {
            hasAddress = true;
            continue;
        }
        QString text = QString::number(int(condition.field)) + u'=';
        // Each value ends with a dash, so a range and a single value never look alike: for field
        // 3, 80 to 90 gives "3=80-90-" and 80 alone gives "3=80-".
        for (const ConditionValue *value : { &condition.low, condition.high ? &*condition.high : nullptr }) {
            if (!value)
                continue;
            if (const auto *number = std::get_if<quint32>(value))
                text += QString::number(*number);
            else if (const auto *blob = std::get_if<QByteArray>(value))
                text += QString::fromLatin1(blob->toHex());
            text += u'-';
        }
        parts.append(text);
    }
    if (!hasAddress)
        return {};
    // Filters that list the same conditions in a different order must get the same shape. The
    // layer and the action stay out of the sort, so they keep the first two places.
    std::sort(parts.begin() + 2, parts.end());
    return parts.join(u';');
}

QString comment(const Filter &filter)
{
    return fittingComment(filter.displayName + QStringLiteral(": ") + filter.description);
}

// Nothing when the filter has no rule on this machine.
std::optional<RuleParts> partsOf(const Filter &filter)
{
    if (!isIpLayer(filter.layer))
        return std::nullopt;
    // Grouped by field because conditions on one field are alternatives and become one match. The
    // map's sorted keys also give the fields a fixed order in the rule.
    QMap<ConditionField, QList<const FilterCondition *>> byField;
    for (const FilterCondition &condition : filter.conditions)
        byField[condition.field].append(&condition);
    if (byField.contains(ConditionField::L2Flags))
        return std::nullopt; // frames only: never an IP packet

    RuleParts parts;
    parts.chain = isOutbound(filter.layer) ? kOutputChain : kInputChain;
    parts.ipv4 = isV4(filter.layer);
    // An inet table sees both families, so the rule has to name its own; without this, a ConnectV4
    // filter on a port alone would catch IPv6 as well.
    parts.matches.append(match(meta("nfproto"), parts.ipv4 ? "ipv4" : "ipv6"));
    const bool hasPort = byField.contains(ConditionField::LocalPort) || byField.contains(ConditionField::RemotePort);
    // Without a protocol match, "th" would read the first bytes of an ICMP packet, for one, as its
    // ports.
    if (hasPort && !byField.contains(ConditionField::IpProtocol)) {
        parts.matches.append(match(meta("l4proto"), QJsonObject { { "set", QJsonArray { qint64(ip_protocol::kTcp),
                                                                                        qint64(ip_protocol::kUdp) } } }));
    }
    for (auto it = byField.cbegin(); it != byField.cend(); ++it) {
        if (it.key() == ConditionField::AppId) {
            // The id's value is not looked at: one AppId condition or several, the rule asks for
            // the same mark once.
            parts.matches.append(ownSocketMark());
            continue;
        }
        const QList<const FilterCondition *> &alternatives = it.value();
        if (it.key() == ConditionField::RemoteAddress) {
            parts.addressLeft = leftSide(it.key(), filter.layer);
            for (const FilterCondition *condition : alternatives) {
                // std::get throws on a value of another type, so a RemoteAddress condition must
                // hold a QHostAddress. A single address becomes an interval with equal ends, and a
                // range given backwards is turned round.
                const Wide low = wideOf(std::get<QHostAddress>(condition->low));
                const Wide high = condition->isRange() ? wideOf(std::get<QHostAddress>(*condition->high)) : low;
                parts.addresses.append({ std::min(low, high), std::max(low, high) });
            }
            continue;
        }
        if (alternatives.size() == 1) {
            parts.matches.append(match(leftSide(it.key(), filter.layer), rightSide(*alternatives.first())));
            continue;
        }
        // Single values and ranges may share a set: ports 80 and 8000 to 8010 give a set of two
        // elements.
        QJsonArray set;
        for (const FilterCondition *condition : alternatives)
            set.append(rightSide(*condition));
        parts.matches.append(match(leftSide(it.key(), filter.layer), QJsonObject { { "set", set } }));
    }
    // The null stands for a verdict without arguments, as nft's JSON writes it.
    parts.verdict = QJsonObject { { filter.action == FilterAction::Block ? "drop" : "accept", QJsonValue() } };
    parts.comment = comment(filter);
    parts.shape = shapeOf(filter);
    return parts;
}

// The addresses of a filter whose shape matched: all it adds to a merged rule.
QList<Interval> addressesOf(const Filter &filter)
{
    QList<Interval> addresses;
    for (const FilterCondition &condition : filter.conditions) {
        if (condition.field != ConditionField::RemoteAddress)
            continue;
        // Has to read a condition just as partsOf does, or a filter would mean one thing when it
        // starts a rule and another when it joins one.
        const Wide low = wideOf(std::get<QHostAddress>(condition.low));
        const Wide high = condition.isRange() ? wideOf(std::get<QHostAddress>(*condition.high)) : low;
        addresses.append({ std::min(low, high), std::max(low, high) });
    }
    return addresses;
}

QJsonArray expressions(const RuleParts &parts)
{
    QJsonArray expr = parts.matches;
    if (!parts.addresses.isEmpty())
        expr.append(match(parts.addressLeft, addressSet(parts.addresses, parts.ipv4)));
    // nft evaluates a rule from left to right and stops at the first match that fails, so the
    // verdict must come last.
    expr.append(parts.verdict);
    return expr;
}

QJsonObject rule(const QString &tableName, const QString &chainName, const QJsonArray &expr,
                 const QString &text = {})
{
    QJsonObject object { { "family", kTableFamily }, { "table", tableName }, { "chain", chainName }, { "expr", expr } };
    if (!text.isEmpty())
        object.insert("comment", text);
    return command("add", "rule", object);
}

QJsonObject batch(const QJsonArray &commands)
{
    return { { "nftables", commands } };
}

} // namespace

QJsonObject replaceTable(const QList<InstalledFilter> &orderedFilters, const QString &tableName)
{
    QJsonArray commands { command("add", "table", tableObject(tableName)),
                          command("delete", "table", tableObject(tableName)) };
    if (orderedFilters.isEmpty())
        return batch(commands);

    // Commands take effect in order: the table must be there before its chains, and the chains
    // before their rules.
    commands.append(command("add", "table", tableObject(tableName)));
    commands.append(command("add", "chain", chain(tableName, kOutputChain)));
    commands.append(command("add", "chain", chain(tableName, kInputChain)));
    const QJsonObject flows = match(QJsonObject { { "ct", QJsonObject { { "key", "state" } } } },
                                    QJsonArray { "established", "related" }, "in");
    // Comes ahead of the filters' rules, since an earlier drop would take the replies of accepted
    // flows.
    commands.append(rule(tableName, kInputChain, QJsonArray { flows, QJsonObject { { "accept", QJsonValue() } } }));
    // First match within a chain: rules of one shape in a row (the peer's
    // site blocks, its DNS servers) ask the same as one rule over the set of
    // their addresses, which the kernel looks up at once.
    for (const QString &chainName : { kOutputChain, kInputChain }) {
        std::optional<RuleParts> pending;
        int mergedCount = 0;
        // Writes the pending rule, if there is one, and clears it along with the count, so the
        // next rule starts afresh.
        const auto flush = [&] {
            if (!pending)
                return;
            QString text = pending->comment;
            // A rule that stands for three filters carries the first one's comment after "(+2) ".
            // The prefix can push a full comment over the limit, so it is cut again.
            if (mergedCount > 0)
                text = fittingComment(QStringLiteral("(+%1) %2").arg(mergedCount).arg(text));
            commands.append(rule(tableName, chainName, expressions(*pending), text));
            pending.reset();
            mergedCount = 0;
        };
        for (const InstalledFilter &installed : orderedFilters) {
            const Filter &filter = installed.filter;
            // Filters of the other chain are passed over without a flush: they decide nothing
            // here, so the filters on either side of them may still merge.
            if (!isIpLayer(filter.layer) || (isOutbound(filter.layer) ? kOutputChain : kInputChain) != chainName)
                continue;
            // Two empty shapes are equal without the filters being alike, hence the check for
            // empty. An equal shape also means that this filter has a rule, since the pending one
            // does.
            if (pending && !pending->shape.isEmpty() && shapeOf(filter) == pending->shape) {
                pending->addresses += addressesOf(filter);
                ++mergedCount;
                continue;
            }
            std::optional<RuleParts> parts = partsOf(filter);
            if (!parts)
                continue;
            flush();
            pending = std::move(parts);
        }
        // No later filter is left to push out the chain's last rule.
        flush();
    }
    return batch(commands);
}

QJsonObject removeTable(const QString &tableName)
{
    // Deleting a missing table would fail the batch, so it is added first; adding one that exists
    // changes nothing.
    return batch({ command("add", "table", tableObject(tableName)), command("delete", "table", tableObject(tableName)) });
}

QJsonObject listTable(const QString &tableName)
{
    return batch({ command("list", "table", tableObject(tableName)) });
}

} // namespace corvel::nftables
