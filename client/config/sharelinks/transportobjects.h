#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

// Per-transport settings of an Xray outbound's stream settings.
namespace corvel {

struct SockoptObject
{
    int mark = 0;
    bool tcpFastOpen = false;
    QString tproxy = QStringLiteral("off");
    int tcpKeepAliveInterval = 0;

    bool operator==(const SockoptObject &) const = default;
    QJsonObject toJson() const;
};

// mKCP.
struct KcpObject
{
    int mtu = 1350;
    int tti = 50;
    int uplinkCapacity = 5;
    int downlinkCapacity = 20;
    bool congestion = false;
    int readBufferSize = 2;
    int writeBufferSize = 2;
    QString seed;
    QString header = QStringLiteral("none");

    bool operator==(const KcpObject &) const = default;
    QJsonObject toJson() const;
};

struct WebSocketObject
{
    QString path = QStringLiteral("/");
    QMap<QString, QString> headers;
    int maxEarlyData = 0;
    bool useBrowserForwarding = false;
    QString earlyDataHeaderName;

    bool operator==(const WebSocketObject &) const = default;
    QJsonObject toJson() const;
};

// HTTP/2.
struct HttpObject
{
    QStringList host;
    QString path = QStringLiteral("/");
    QString method = QStringLiteral("PUT");
    QMap<QString, QStringList> headers;

    bool operator==(const HttpObject &) const = default;
    QJsonObject toJson() const;
};

struct DomainSocketObject
{
    QString path = QStringLiteral("/");

    bool operator==(const DomainSocketObject &) const = default;
};

struct QuicObject
{
    QString security = QStringLiteral("none");
    QString key;
    QString header = QStringLiteral("none");

    bool operator==(const QuicObject &) const = default;
    QJsonObject toJson() const;
};

struct GrpcObject
{
    QString serviceName;
    bool multiMode = false;

    bool operator==(const GrpcObject &) const = default;
};

} // namespace corvel
