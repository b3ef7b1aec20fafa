#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace corvel {

// MTProxy, a proxy for the messenger; server settings only.
struct MtProxyProtocolConfig
{
    QString port;
    QString secret;
    QString tag;
    QString tgLink;
    QString tmeLink;
    bool isEnabled = true;
    QString publicHost;
    QString transportMode; // "faketls" selects the TLS camouflage
    QString tlsDomain;
    QStringList additionalSecrets;
    QString workersMode;
    QString workers;
    bool natEnabled = false;
    QString natInternalIp;
    QString natExternalIp;

    static MtProxyProtocolConfig fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    // The links are derived from the rest and take no part.
    bool hasEqualServerSettings(const MtProxyProtocolConfig &other) const;

    friend bool operator==(const MtProxyProtocolConfig &, const MtProxyProtocolConfig &) = default;
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::MtProxyProtocolConfig)
