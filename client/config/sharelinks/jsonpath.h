#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace corvel {

// One step into a JSON value: an object key or an array index (carried as
// its decimal text).
struct JsonPathElement
{
    enum class Kind { Key, Index };

    QString text;
    Kind kind = Kind::Key;

    static JsonPathElement key(const QString &name) { return {name, Kind::Key}; }
    static JsonPathElement index(int position) { return {QString::number(position), Kind::Index}; }
    bool operator==(const JsonPathElement &) const = default;
};

using JsonPath = QList<JsonPathElement>;

// Reads the dotted form used throughout the link code, e.g.
// "settings.vnext[0].users[0].id".
JsonPath jsonPath(const QString &dotted);

// Writes value deep inside root, creating the objects and arrays on the way
// (arrays are padded with null). Everything the path does not touch keeps
// its value; a step through a value of the wrong kind replaces it.
void setJsonValueAtPath(QJsonObject &root, const JsonPath &path, const QJsonValue &value);
void setJsonValueAtPath(QJsonObject &root, const JsonPath &path, const QStringList &value);

} // namespace corvel
