/*
 * Converts string lists and whole objects between Qt's JSON types and plain lists or text, giving
 * empty results instead of errors on unusable input.
 */
#include "common/model/jsonfields.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace corvel::jsonfield {

QStringList readStringList(const QJsonValue &value, bool dropEmpty)
{
    QStringList list;
    // Anything but an array, including a missing value, gives an empty array and so an empty list.
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        const QString entry = element.toString();
        if (!dropEmpty || !entry.isEmpty())
            list.append(entry);
    }
    return list;
}

void putStringList(QJsonObject &object, const char *key, const QStringList &list)
{
    if (!list.isEmpty())
        object.insert(QLatin1String(key), QJsonArray::fromStringList(list));
}

std::optional<QJsonObject> parseObject(const QByteArray &utf8)
{
    if (utf8.isEmpty())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(utf8);
    // Valid JSON such as "[1]" is refused here too, as its top level is an array.
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QJsonObject> parseObject(const QString &text)
{
    return parseObject(text.toUtf8());
}

QString compactText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace corvel::jsonfield
