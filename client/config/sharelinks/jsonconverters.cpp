/*
 * Converts Qt lists and maps into the JSON shapes that Xray objects use.
 */
#include "client/config/sharelinks/jsonconverters.h"

namespace corvel {

QJsonArray stringListToJson(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

QJsonObject stringMapToJson(const QMap<QString, QString> &map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

QJsonObject headerMapToJson(const QMap<QString, QStringList> &map)
{
    QJsonObject object;
    // A single value still becomes an array, as in {"Host": ["a"]}.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), stringListToJson(it.value()));
    return object;
}

QJsonObject headerTypeToJson(const QString &type)
{
    // An empty object stands for the default, so "none" is not written out.
    if (type == QLatin1String("none"))
        return {};
    return {{QStringLiteral("type"), type}};
}

} // namespace corvel
