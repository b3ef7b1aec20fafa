#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace corvel {

// One user account on a VMess server.
struct VMessUserObject
{
    QString id;
    int alterId = 0;
    QString security = QStringLiteral("auto");
    int level = 0;

    bool operator==(const VMessUserObject &) const = default;
    QJsonObject toJson() const;
};

// One entry of a VMess outbound's server list.
struct VMessServerObject
{
    QString address;
    int port = 0;
    QList<VMessUserObject> users;

    bool operator==(const VMessServerObject &) const = default;
    QJsonObject toJson() const;
};

} // namespace corvel
