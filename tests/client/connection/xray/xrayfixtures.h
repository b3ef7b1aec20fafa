/*
 * Builds core configurations for tests as JSON objects: an outbound and an inbound are parsed from
 * literal text, and a full document wraps them with a log section. Everything is returned by
 * value, so a test can change its copy without touching another's.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// A VLESS client configuration with REALITY and the Vision flow, in the core's
// own field names, with a local SOCKS inbound.
inline QJsonObject realityVisionOutbound(const QString &address = QStringLiteral("203.0.113.7"))
{
    // The address is put in for the single %1 without escaping, so a quote in it would break the
    // JSON; a failed parse gives an empty object, not an error.
    return QJsonDocument::fromJson(QStringLiteral(R"({
        "protocol": "vless", "tag": "proxy",
        "settings": {"vnext": [{"address": "%1", "port": 443,
            "users": [{"id": "0b5e7c39-1c84-4a55-9f5c-2d1b3c4e5f60", "encryption": "none", "flow": "xtls-rprx-vision"}]}]},
        "streamSettings": {"network": "tcp", "security": "reality",
            "realitySettings": {"serverName": "www.example.com", "fingerprint": "chrome",
                "publicKey": "Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw", "shortId": "6ba85179e30d4fc2", "spiderX": "/"}}
    })").arg(address).toUtf8()).object();
}

inline QJsonObject socksInbound()
{
    return QJsonDocument::fromJson(R"({"tag": "socks", "protocol": "socks", "port": 10808, "listen": "127.0.0.1",
        "settings": {"auth": "password", "udp": true, "accounts": [{"user": "u1234567", "pass": "p123456789012345"}]}})")
        .object();
}

inline QJsonObject plainConfig(const QJsonArray &outbounds = {realityVisionOutbound()})
{
    return QJsonObject{{QStringLiteral("log"), QJsonObject{{QStringLiteral("loglevel"), QStringLiteral("debug")}}},
                       {QStringLiteral("inbounds"), QJsonArray{socksInbound()}},
                       {QStringLiteral("outbounds"), outbounds}};
}
