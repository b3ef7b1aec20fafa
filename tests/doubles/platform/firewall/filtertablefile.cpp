/*
 * Converts a filter table to JSON text and back. writeFilterTable builds the sublayer and filter
 * arrays through filterToJson and valueToJson, and readFilterTable goes the reverse way through
 * filterFromJson and valueFromJson. The reading side checks ranges before casting to the narrower
 * types, and one entry it refuses makes the whole read fail, so a caller gets a full table or
 * nothing. Keys and enum numbers must stay the same on both sides.
 */
#include "tests/doubles/platform/firewall/filtertablefile.h"

#include <algorithm>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace corvel {

namespace {

// A condition value with its kind: {"number": n}, {"address": text} or {"bytes": hex}.
QJsonObject valueToJson(const ConditionValue &value)
{
    // Widened because a quint32 above 2147483647 does not fit the int a JSON value also takes.
    if (const auto *number = std::get_if<quint32>(&value))
        return { { "number", qint64(*number) } };
    if (const auto *address = std::get_if<QHostAddress>(&value))
        return { { "address", address->toString() } };
    return { { "bytes", QString::fromLatin1(std::get<QByteArray>(value).toHex()) } };
}

std::optional<ConditionValue> valueFromJson(const QJsonValue &json)
{
    // Anything other than an object becomes an empty one here, has none of the three keys and ends
    // as no value.
    const QJsonObject object = json.toObject();
    if (object.contains("number")) {
        // A missing or non-integer number turns into -1, which the range check refuses; 4294967295
        // is the largest accepted.
        const qint64 number = object.value("number").toInteger(-1);
        if (number < 0 || number > 0xFFFFFFFFLL)
            return std::nullopt;
        return ConditionValue(quint32(number));
    }
    if (object.contains("address"))
        return ConditionValue(QHostAddress(object.value("address").toString()));
    if (object.contains("bytes"))
        return ConditionValue(QByteArray::fromHex(object.value("bytes").toString().toLatin1()));
    return std::nullopt;
}

QJsonObject filterToJson(const InstalledFilter &installed)
{
    const Filter &filter = installed.filter;
    QJsonArray conditions;
    for (const FilterCondition &condition : filter.conditions) {
        // The field is stored by its enum number, so renumbering ConditionField changes the
        // meaning of files already written.
        QJsonObject object { { "field", int(condition.field) }, { "low", valueToJson(condition.low) } };
        // The key is left out for an equality; the reader takes its absence to mean just that.
        if (condition.isRange())
            object.insert("high", valueToJson(*condition.high));
        conditions.append(object);
    }
    // The id travels as text because the upper half of the quint64 range does not fit the signed
    // 64-bit integer of a JSON value.
    return { { "id", QString::number(installed.id) },
             { "layer", int(filter.layer) },
             { "sublayer", filter.sublayer.toString() },
             { "weight", int(filter.weight) },
             { "action", filter.action == FilterAction::Permit ? "permit" : "block" },
             { "clearActionRight", filter.clearActionRight },
             { "displayName", filter.displayName },
             { "description", filter.description },
             { "conditions", conditions } };
}

std::optional<InstalledFilter> filterFromJson(const QJsonObject &object)
{
    InstalledFilter installed;
    bool idOk = false;
    installed.id = object.value("id").toString().toULongLong(&idOk);
    Filter &filter = installed.filter;
    // The default of -1 lies outside both ranges, so a missing or non-numeric layer or weight is
    // refused like a wrong one.
    const int layer = object.value("layer").toInt(-1);
    const int weight = object.value("weight").toInt(-1);
    const QString action = object.value("action").toString();
    // The layer test uses the two ends of the enum as bounds, so a layer added outside them would
    // be refused until this check follows. Weights run from 0 to 15, and the action must match
    // exactly: "Permit" is refused.
    if (!idOk || layer < int(FilterLayer::ConnectV4) || layer > int(FilterLayer::InboundMacFrame) || weight < 0
        || weight > 15 || (action != QLatin1String("permit") && action != QLatin1String("block")))
        return std::nullopt;
    filter.layer = FilterLayer(layer);
    filter.sublayer = QUuid::fromString(object.value("sublayer").toString());
    filter.weight = quint8(weight);
    filter.action = action == QLatin1String("permit") ? FilterAction::Permit : FilterAction::Block;
    // A missing flag reads as false, which leaves a permit open to a block from a lower sublayer.
    filter.clearActionRight = object.value("clearActionRight").toBool();
    filter.displayName = object.value("displayName").toString();
    filter.description = object.value("description").toString();
    for (const QJsonValue &value : object.value("conditions").toArray()) {
        const QJsonObject json = value.toObject();
        const int field = json.value("field").toInt(-1);
        const std::optional<ConditionValue> low = valueFromJson(json.value("low"));
        // Checked before the cast below, so that no number outside the known fields becomes a
        // ConditionField.
        if (field < int(ConditionField::IpProtocol) || field > int(ConditionField::L2Flags) || !low)
            return std::nullopt;
        FilterCondition condition { ConditionField(field), *low, std::nullopt };
        // A high end that is present but unreadable must refuse the filter. Left empty, it would
        // turn a range of 1000 to 2000 into an equality with 1000.
        if (json.contains("high")) {
            condition.high = valueFromJson(json.value("high"));
            if (!condition.high)
                return std::nullopt;
        }
        filter.conditions.append(condition);
    }
    return installed;
}

} // namespace

bool writeFilterTable(const QString &path, const FilterTable &table)
{
    QJsonArray filters;
    for (const InstalledFilter &installed : table.filters)
        filters.append(filterToJson(installed));
    // In key order: a hash's order differs between processes, and the same
    // table must give the same file.
    QList<QUuid> keys = table.sublayerWeights.keys();
    std::sort(keys.begin(), keys.end());
    QJsonArray sublayers;
    for (const QUuid &key : keys)
        sublayers.append(QJsonObject { { "key", key.toString() }, { "weight", int(table.sublayerWeights.value(key)) } });
    // Until commit() the data sits in a temporary file, so a reader in another process sees the
    // old table or the new one, not a half-written one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(QJsonObject { { "sublayers", sublayers }, { "filters", filters } }).toJson());
    // Also false when the write above failed, which is why that result is not looked at there.
    return file.commit();
}

std::optional<FilterTable> readFilterTable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // Text that does not parse, an empty file included, gives a null document and is refused here
    // too.
    if (!document.isObject())
        return std::nullopt;
    FilterTable table;
    // A missing array reads as an empty one, so "{}" is a valid table without sublayers or
    // filters.
    for (const QJsonValue &value : document.object().value("sublayers").toArray()) {
        const QUuid key = QUuid::fromString(value.toObject().value("key").toString());
        const int weight = value.toObject().value("weight").toInt(-1);
        // Key text that is no UUID gives a null key. The weight must fit a quint16, so 65535
        // passes and 65536 is refused.
        if (key.isNull() || weight < 0 || weight > 0xFFFF)
            return std::nullopt;
        // When a key occurs twice, the later weight replaces the earlier.
        table.sublayerWeights.insert(key, quint16(weight));
    }
    for (const QJsonValue &value : document.object().value("filters").toArray()) {
        const std::optional<InstalledFilter> installed = filterFromJson(value.toObject());
        if (!installed)
            return std::nullopt;
        table.filters.append(*installed);
    }
    return table;
}

} // namespace corvel
