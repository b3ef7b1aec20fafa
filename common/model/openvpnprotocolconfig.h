/*
 * Holds OpenVPN settings as plain value types: the server's settings plus a client part that may
 * be absent. Each struct converts itself to and from JSON, and the outer one combines both.
 * Numeric settings such as the port stay text, so nothing here checks their range. The metatype
 * declaration lets the combined configuration travel in a QVariant.
 */
#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

namespace corvel {

struct OpenVpnServerConfig
{
    QString port;
    QString transportProto;
    QString subnetAddress;
    QString subnetMask;
    QString subnetCidr;
    QString cipher;
    QString hash;
    bool ncpDisable = false;
    bool tlsAuth = true; // written only when false, so a missing key means true
    QString additionalClientConfig;
    QString additionalServerConfig;
    bool isThirdPartyConfig = false;

    static OpenVpnServerConfig fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    friend bool operator==(const OpenVpnServerConfig &, const OpenVpnServerConfig &) = default;
};

struct OpenVpnClientConfig
{
    QString nativeConfig; // "config": the complete client profile
    QString clientId;
    bool blockOutsideDns = false; // always written

    static OpenVpnClientConfig fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    friend bool operator==(const OpenVpnClientConfig &, const OpenVpnClientConfig &) = default;
};

struct OpenVpnProtocolConfig
{
    OpenVpnServerConfig serverConfig;
    // No value means no client part, which differs from a present one whose texts are all empty:
    // hasClientConfig() is true for the latter.
    std::optional<OpenVpnClientConfig> clientConfig;

    static OpenVpnProtocolConfig fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool hasClientConfig() const { return clientConfig.has_value(); }
    // Replaces the whole client part, creating it when absent.
    void setClientConfig(const OpenVpnClientConfig &client) { clientConfig = client; }
    void clearClientConfig() { clientConfig.reset(); }
    bool hasEqualServerSettings(const OpenVpnProtocolConfig &other) const;

    friend bool operator==(const OpenVpnProtocolConfig &, const OpenVpnProtocolConfig &) = default;
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::OpenVpnProtocolConfig)
