#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace corvel {

// Telemt, an MTProto proxy for the messenger; server settings only.
struct TelemtProtocolConfig
{
    QString port;
    QString secret;
    QString tag;
    QString tgLink;
    QString tmeLink;
    bool isEnabled = true;
    QString publicHost;
    QString transportMode;
    QString tlsDomain;
    bool maskEnabled = true;
    bool tlsEmulation = false;
    bool useMiddleProxy = true;
    QString userName;
    QStringList additionalSecrets;
    QString workersMode;
    QString workers;
    bool natEnabled = false;
    QString natInternalIp;
    QString natExternalIp;

    static TelemtProtocolConfig fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    // Links, workers and the internal NAT address take no part.
    bool hasEqualServerSettings(const TelemtProtocolConfig &other) const;

    friend bool operator==(const TelemtProtocolConfig &, const TelemtProtocolConfig &) = default;
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::TelemtProtocolConfig)
