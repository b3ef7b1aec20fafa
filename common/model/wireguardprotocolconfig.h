/*
 * Models a WireGuard record as server settings plus an optional client configuration, each with
 * its own JSON conversion. The outer type delegates to these two parts. A record without a client
 * holds an empty optional, which is distinct from a client whose fields are all empty.
 */
#pragma once

#include <QJsonObject>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <optional>

#include "common/model/wireguardclientbase.h"

namespace corvel {

struct WireGuardServerConfig
{
    // Text here, whereas WireGuardClientBase::port is an int, so comparing the two needs a
    // conversion.
    QString port;
    QString transportProto;
    QString subnetAddress;
    QString subnetMask;
    QString subnetCidr;
    bool isThirdPartyConfig = false;

    static WireGuardServerConfig fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    friend bool operator==(const WireGuardServerConfig &, const WireGuardServerConfig &) = default;
};

struct WireGuardClientConfig : WireGuardClientBase
{
    // CorvelWG interface keys with a non-empty value (sorted by key).
    QMap<QString, QString> cwgExtraSettings;
    bool isObfuscationEnabled = false;

    static WireGuardClientConfig fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    // The defaulted comparison includes the WireGuardClientBase part, so the inherited fields
    // count as well.
    friend bool operator==(const WireGuardClientConfig &, const WireGuardClientConfig &) = default;
};

struct WireGuardProtocolConfig
{
    WireGuardServerConfig serverConfig;
    std::optional<WireGuardClientConfig> clientConfig;

    static WireGuardProtocolConfig fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool hasClientConfig() const { return clientConfig.has_value(); }
    void clearClientConfig() { clientConfig.reset(); }
    bool hasEqualServerSettings(const WireGuardProtocolConfig &other) const;

    // Unlike hasEqualServerSettings, this also compares the client part; two records without a
    // client match in that respect.
    friend bool operator==(const WireGuardProtocolConfig &, const WireGuardProtocolConfig &) = default;
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::WireGuardProtocolConfig)
