#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include "common/core/containers.h"

namespace corvel {

// Pure lookups over the protocol kinds; also a QML singleton.
class ProtocolProps : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static QString protoToString(Proto proto);
    static QString protoConfigDataKey(Proto proto);
    static QMap<Proto, QString> protocolHumanNames();

    static int defaultPort(Proto proto);
    static bool defaultPortChangeable(Proto proto);
    static TransportProto defaultTransportProto(Proto proto);
    static bool defaultTransportProtoChangeable(Proto proto);
    // A fresh draw from 30000-49999 for the protocols installed on a random
    // port, the default port otherwise.
    static int getPortForInstall(Proto proto);
    static ServiceType protocolService(Proto proto);

    static QString transportProtoToString(TransportProto transport, Proto proto = Proto::Unknown);
    static TransportProto transportProtoFromString(const QString &text);
};

// Default ports kept as texts: the protocol configurations share them.
namespace protocols {
inline constexpr char kOpenVpnDefaultPort[] = "1194";
inline constexpr char kWireGuardDefaultPort[] = "51820";
inline constexpr char kCwgDefaultPort[] = "55424";
inline constexpr char kXrayDefaultPort[] = "443";
inline constexpr char kMtProxyDefaultPort[] = "443";
inline constexpr char kTelemtDefaultPort[] = "443";
inline constexpr char kTProxyDefaultPort[] = "443";
inline constexpr int kDnsDefaultPort = 53;
inline constexpr int kSftpDefaultPort = 222;
inline constexpr int kSocks5ProxyDefaultPort = 38080;
} // namespace protocols

} // namespace corvel
