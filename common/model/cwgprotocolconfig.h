#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

#include "common/model/cwgobfuscationvalues.h"
#include "common/model/wireguardclientbase.h"

namespace corvel {

struct CwgServerConfig : CwgObfuscationValues
{
    QString port;
    QString transportProto;
    QString protocolVersion; // stored as read; the inferred generation ignores it
    QString subnetAddress;
    QString subnetCidr;
    bool isThirdPartyConfig = false;

    static CwgServerConfig fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    friend bool operator==(const CwgServerConfig &, const CwgServerConfig &) = default;
};

struct CwgClientConfig : WireGuardClientBase, CwgObfuscationValues
{
    static CwgClientConfig fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    friend bool operator==(const CwgClientConfig &, const CwgClientConfig &) = default;
};

struct CwgProtocolConfig
{
    CwgServerConfig serverConfig;
    std::optional<CwgClientConfig> clientConfig;

    static CwgProtocolConfig fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool hasClientConfig() const { return clientConfig.has_value(); }
    void clearClientConfig() { clientConfig.reset(); }

    // Whether the server's container must be reconfigured; the client part,
    // the transport, the stored generation and the subnet prefix take no part.
    bool hasEqualServerSettings(const CwgProtocolConfig &other) const;

    bool hasVersion31Settings() const { return serverConfig.hasVersion31Settings(); }
    QString inferredServerVersion() const { return serverConfig.inferredVersion(); }
    QString inferredClientVersion() const;

    // Two non-blank headers with the same text.
    static bool isHeadersEqual(const QString &h1, const QString &h2, const QString &h3, const QString &h4);
    // Two of the init, response, cookie reply and transport packets, each with
    // its junk, have the same size.
    static bool isPacketSizeEqual(int s1, int s2, int s3, int s4);

    friend bool operator==(const CwgProtocolConfig &, const CwgProtocolConfig &) = default;
};

// " (version 3.1)", " (version 2)", " (version 1.5)" (translated), else empty.
QString cwgLabelForVersion(const QString &version);

} // namespace corvel

Q_DECLARE_METATYPE(corvel::CwgProtocolConfig)
