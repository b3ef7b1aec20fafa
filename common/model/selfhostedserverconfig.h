#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QPair>
#include <QString>

#include "common/model/servercredentials.h"
#include "common/model/serverconfig.h"

namespace corvel {

// A server the user owns and manages over SSH.
struct SelfHostedServerConfig : ServerConfig
{
    QString userName;
    QString password;
    int port = 0; // 0 when the record has none

    static SelfHostedServerConfig fromJson(const QJsonObject &record);
    QJsonObject toJson() const;

    ServerCredentials credentials() const;
    // User name, password and a positive port.
    bool hasCredentials() const;
    // The same test on the members of a record, read on their own.
    static bool hasCredentials(const QString &userName, const QString &password, int port);

    using ServerConfig::dnsServers;
    // As the common form, except that the family resolver stands in for an
    // unusable "dns1" when asked for and the server runs the DNS container.
    QPair<QString, QString> dnsServers(bool useFamilyResolver, const QString &primaryFallback,
                                       const QString &secondaryFallback) const;

    friend bool operator==(const SelfHostedServerConfig &, const SelfHostedServerConfig &) = default;
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::SelfHostedServerConfig)
