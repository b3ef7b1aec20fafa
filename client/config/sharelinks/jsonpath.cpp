/*
 * Writes a value deep inside a JSON object along a path read from dotted text. The recursion
 * copies each level, changes one member and hands the copy back up, until the new root replaces
 * the old one.
 */
#include "client/config/sharelinks/jsonpath.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace corvel {

namespace {

QJsonValue withValueAt(const QJsonValue &current, const JsonPath &path, qsizetype step, const QJsonValue &value)
{
    if (step == path.size())
        return value;
    const JsonPathElement &element = path.at(step);
    if (element.kind == JsonPathElement::Kind::Key) {
        QJsonObject object = current.toObject();
        object.insert(element.text, withValueAt(object.value(element.text), path, step + 1, value));
        return object;
    }
    const int index = element.text.toInt();
    QJsonArray array = current.toArray();
    // Index 2 in an empty array first gives three nulls, the last of which is then replaced.
    while (array.size() <= index)
        array.append(QJsonValue::Null);
    array.replace(index, withValueAt(array.at(index), path, step + 1, value));
    return array;
}

} // namespace

JsonPath jsonPath(const QString &dotted)
{
    // Group 1 is a key, group 2 an index: "vnext[0].users" gives key vnext, index 0, key users.
    static const QRegularExpression stepPattern(QStringLiteral(R"(([^.\[\]]+)|\[(\d+)\])"));
    JsonPath path;
    auto it = stepPattern.globalMatch(dotted);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.hasCaptured(1))
            path.append(JsonPathElement::key(match.captured(1)));
        else
            path.append(JsonPathElement::index(match.captured(2).toInt()));
    }
    return path;
}

void setJsonValueAtPath(QJsonObject &root, const JsonPath &path, const QJsonValue &value)
{
    root = withValueAt(root, path, 0, value).toObject();
}

void setJsonValueAtPath(QJsonObject &root, const JsonPath &path, const QStringList &value)
{
    setJsonValueAtPath(root, path, QJsonArray::fromStringList(value));
}

} // namespace corvel
