#include "platform/firewall/nftablesruleset.h"

#include <QJsonArray>
#include <QMap>

#include "platform/network/ownsocketmark.h"

namespace corvel::nftables {

namespace {

const QString kOutputChain = QStringLiteral("output");
const QString kInputChain = QStringLiteral("input");
// A rule's comment holds at most this many bytes.
constexpr int kCommentBytes = 127;

QJsonObject tableObject(const QString &tableName)
{
    return { { "family", kTableFamily }, { "name", tableName } };
}

QJsonObject command(const char *verb, const char *kind, const QJsonObject &object)
{
    return { { verb, QJsonObject { { kind, object } } } };
}

QJsonObject chain(const QString &tableName, const QString &name)
{
    return { { "family", kTableFamily }, { "table", tableName }, { "name", name },     { "type", "filter" },
             { "hook", name },           { "prio", 0 },         { "policy", "accept" } };
}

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

QJsonObject ownSocketMark()
{
    const QJsonObject masked { { "&", QJsonArray { meta("mark"), qint64(kOwnSocketMarkMask) } } };
    return match(masked, qint64(kOwnSocketMarkBase));
}

// Nothing when the filter has no rule on this machine.
std::optional<QJsonArray> expressions(const Filter &filter)
{
    if (!isIpLayer(filter.layer))
        return std::nullopt;
    QMap<ConditionField, QList<const FilterCondition *>> byField;
    for (const FilterCondition &condition : filter.conditions)
        byField[condition.field].append(&condition);
    if (byField.contains(ConditionField::L2Flags))
        return std::nullopt; // frames only: never an IP packet

    QJsonArray expr { match(meta("nfproto"), isV4(filter.layer) ? "ipv4" : "ipv6") };
    const bool hasPort = byField.contains(ConditionField::LocalPort) || byField.contains(ConditionField::RemotePort);
    if (hasPort && !byField.contains(ConditionField::IpProtocol)) {
        expr.append(match(meta("l4proto"), QJsonObject { { "set", QJsonArray { qint64(ip_protocol::kTcp),
                                                                                  qint64(ip_protocol::kUdp) } } }));
    }
    for (auto it = byField.cbegin(); it != byField.cend(); ++it) {
        if (it.key() == ConditionField::AppId) {
            expr.append(ownSocketMark());
            continue;
        }
        const QList<const FilterCondition *> &alternatives = it.value();
        if (alternatives.size() == 1) {
            expr.append(match(leftSide(it.key(), filter.layer), rightSide(*alternatives.first())));
            continue;
        }
        QJsonArray set;
        for (const FilterCondition *condition : alternatives)
            set.append(rightSide(*condition));
        expr.append(match(leftSide(it.key(), filter.layer), QJsonObject { { "set", set } }));
    }
    expr.append(QJsonObject { { filter.action == FilterAction::Block ? "drop" : "accept", QJsonValue() } });
    return expr;
}

QString comment(const Filter &filter)
{
    QByteArray text = (filter.displayName + QStringLiteral(": ") + filter.description).toUtf8();
    if (text.size() <= kCommentBytes)
        return QString::fromUtf8(text);
    text.truncate(kCommentBytes);
    // Never end inside a character.
    while (!text.isEmpty() && (quint8(text.back()) & 0xC0) == 0x80)
        text.chop(1);
    if (!text.isEmpty() && (quint8(text.back()) & 0x80))
        text.chop(1);
    return QString::fromUtf8(text);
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

    commands.append(command("add", "table", tableObject(tableName)));
    commands.append(command("add", "chain", chain(tableName, kOutputChain)));
    commands.append(command("add", "chain", chain(tableName, kInputChain)));
    const QJsonObject flows = match(QJsonObject { { "ct", QJsonObject { { "key", "state" } } } },
                                    QJsonArray { "established", "related" }, "in");
    commands.append(rule(tableName, kInputChain, QJsonArray { flows, QJsonObject { { "accept", QJsonValue() } } }));
    for (const InstalledFilter &installed : orderedFilters) {
        const std::optional<QJsonArray> expr = expressions(installed.filter);
        if (!expr)
            continue;
        commands.append(rule(tableName, isOutbound(installed.filter.layer) ? kOutputChain : kInputChain, *expr,
                             comment(installed.filter)));
    }
    return batch(commands);
}

QJsonObject removeTable(const QString &tableName)
{
    return batch({ command("add", "table", tableObject(tableName)), command("delete", "table", tableObject(tableName)) });
}

QJsonObject listTable(const QString &tableName)
{
    return batch({ command("list", "table", tableObject(tableName)) });
}

} // namespace corvel::nftables
