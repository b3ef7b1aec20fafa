#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

#include "common/model/xraytransportsettings.h"

namespace corvel {

// How the server's VLESS inbound is (to be) set up.
struct XrayServerConfig
{
    QString port;
    QString transportProto;
    QString subnetAddress;
    QString site;                 // REALITY target site
    bool isThirdPartyConfig = false;
    QString security;             // "xray_security": "none", "tls", "reality"
    QString flow;                 // "xray_flow"
    QString fingerprint;          // "xray_fingerprint"
    QString sni;                  // "xray_sni"
    QString alpn;                 // "xray_alpn": comma-separated
    QString transport;            // "xray_transport": "raw", "xhttp", "mkcp"
    XrayXhttpSettings xhttp;
    XrayMkcpSettings mkcp;

    static XrayServerConfig fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    // Everything the server depends on; the third-party flag takes no part.
    bool hasEqualServerSettings(const XrayServerConfig &other) const;

    friend bool operator==(const XrayServerConfig &, const XrayServerConfig &) = default;
};

// The one Xray client configuration of this device on the server.
struct XrayClientConfig
{
    QString nativeConfig; // "config": the complete Xray client document as text
    QString localPort;    // "local_port": the local SOCKS inbound's port
    QString clientId;     // "clientId": the VLESS user id

    static XrayClientConfig fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    friend bool operator==(const XrayClientConfig &, const XrayClientConfig &) = default;
};

struct XrayProtocolConfig
{
    XrayServerConfig serverConfig;
    std::optional<XrayClientConfig> clientConfig;
    // Set by fromJson when the server settings were derived from the client
    // document (an old record without server keys, or an imported one).
    bool serverSettingsFromClient = false;

    static XrayProtocolConfig fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool hasClientConfig() const { return clientConfig.has_value(); }
    void setClientConfig(const XrayClientConfig &client) { clientConfig = client; }
    void clearClientConfig() { clientConfig.reset(); }

    // Rewrites the server settings from the client document's first
    // outbound; false (and nothing changed) when there is none to read.
    bool fromClientJson();

    friend bool operator==(const XrayProtocolConfig &, const XrayProtocolConfig &) = default;
};

// A fingerprint stored as a browser user-agent text by older versions.
QString migrateXrayFingerprint(const QString &fingerprint);

} // namespace corvel

Q_DECLARE_METATYPE(corvel::XrayServerConfig)
Q_DECLARE_METATYPE(corvel::XrayProtocolConfig)
