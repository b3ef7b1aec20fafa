#pragma once

#include <QJsonObject>
#include <QString>

namespace corvel {

// The account a file or proxy container was set up with.
struct ProxyAccountSettings
{
    QString port;
    QString userName;
    QString password;

    void readAccount(const QJsonObject &object);
    QJsonObject accountToJson() const;

    friend bool operator==(const ProxyAccountSettings &, const ProxyAccountSettings &) = default;
};

} // namespace corvel
