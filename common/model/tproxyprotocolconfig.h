#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

namespace corvel {

// TProxy, a web proxy for the messenger reached over HTTPS on a host name.
struct TProxyProtocolConfig
{
    QString port;
    QString httpPort;
    QString secret;
    QString hostname;
    QString acmeEmail;
    QString carrierMode;
    QString workers;
    QString tgLink;
    QString tmeLink;
    bool isEnabled = true;

    static TProxyProtocolConfig fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool hasEqualServerSettings(const TProxyProtocolConfig &other) const;

    friend bool operator==(const TProxyProtocolConfig &, const TProxyProtocolConfig &) = default;
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::TProxyProtocolConfig)
