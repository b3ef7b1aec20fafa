/*
 * Converts a named copy of Xray server settings to and from JSON and derives a short label from
 * its transport and security. The keys written by toJson() are the ones fromJson() reads, so both
 * have to change together.
 */
#include "client/models/xrayconfigsnapshot.h"

namespace corvel {

XrayConfigSnapshot XrayConfigSnapshot::fromJson(const QJsonObject &object)
{
    XrayConfigSnapshot snapshot;
    snapshot.id = object.value(QLatin1String("id")).toString();
    snapshot.displayName = object.value(QLatin1String("displayName")).toString();
    // A missing or unreadable date gives an invalid QDateTime, which toJson() writes as an empty
    // string.
    snapshot.createdAt = QDateTime::fromString(object.value(QLatin1String("createdAt")).toString(), Qt::ISODate);
    snapshot.serverConfig = XrayServerConfig::fromJson(object.value(QLatin1String("serverConfig")).toObject());
    return snapshot;
}

QJsonObject XrayConfigSnapshot::toJson() const
{
    return {
        { QStringLiteral("id"), id },
        { QStringLiteral("displayName"), displayName },
        { QStringLiteral("createdAt"), createdAt.toString(Qt::ISODate) },
        { QStringLiteral("serverConfig"), serverConfig.toJson() },
    };
}

QString XrayConfigSnapshot::labelOf(const XrayServerConfig &serverConfig)
{
    // The starting values double as the fallback: an empty or unknown transport and security give
    // "RAW (TCP) None".
    QString transport = QStringLiteral("RAW (TCP)");
    if (serverConfig.transport == QLatin1String("xhttp"))
        transport = QStringLiteral("XHTTP");
    else if (serverConfig.transport == QLatin1String("mkcp"))
        transport = QStringLiteral("mKCP");

    QString security = QStringLiteral("None");
    if (serverConfig.security == QLatin1String("tls"))
        security = QStringLiteral("TLS");
    else if (serverConfig.security == QLatin1String("reality"))
        security = QStringLiteral("Reality");

    return QStringLiteral("%1 %2").arg(transport, security).trimmed();
}

} // namespace corvel
