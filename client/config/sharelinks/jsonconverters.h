#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

// Conversions shared by the Xray JSON objects.
namespace corvel {

QJsonArray stringListToJson(const QStringList &list);
QJsonObject stringMapToJson(const QMap<QString, QString> &map);
// Each key holds an array of its values.
QJsonObject headerMapToJson(const QMap<QString, QStringList> &map);
// {"type": value}, or {} for "none".
QJsonObject headerTypeToJson(const QString &type);

} // namespace corvel
