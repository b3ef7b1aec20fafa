#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace corvel {

// Reads an ssd:// subscription (base64 JSON describing a group of
// Shadowsocks servers with shared cipher and password) into one Xray client
// configuration per server, named "group - remarks (rate r)", in the order
// of the group's list. groupName receives the group's name once read;
// every problem appends a message to messages. A server that cannot be read
// is skipped; a group that cannot be read gives an empty list.
QList<QPair<QString, QJsonObject>> parseSsdLink(const QString &uri, QString &groupName, QStringList &messages);

} // namespace corvel
