#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace corvel {

// The client fields that the WireGuard and CorvelWG client parts share.
struct WireGuardClientBase
{
    QString nativeConfig;    // "config": the native client configuration text
    QString hostName;        // "hostName"
    int port = 0;            // "port": a JSON number, written when > 0
    QString clientIp;        // "client_ip"
    QString clientPrivKey;   // "client_priv_key"
    QString clientPubKey;    // "client_pub_key"
    QString serverPubKey;    // "server_pub_key"
    QString pskKey;          // "psk_key"
    QString clientId;        // "clientId"
    QStringList allowedIps;  // "allowed_ips"
    QString persistentKeepAlive; // "persistent_keep_alive"
    QString mtu;             // "mtu"

    void readBase(const QJsonObject &object);
    void writeBase(QJsonObject &object) const;

    friend bool operator==(const WireGuardClientBase &, const WireGuardClientBase &) = default;
};

} // namespace corvel
