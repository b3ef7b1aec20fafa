#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include "service/tunnelconfig/cidraddress.h"

namespace corvel {

// The description of one tunnel interface: its own address, the VPN server
// and gateway, DNS servers, the ranges routed into the tunnel and what is
// kept outside it. A plain value.
class InterfaceConfig
{
    Q_GADGET
public:
    enum HopType { SingleHop = 0, MultiHopEntry = 1, MultiHopExit = 2 };
    Q_ENUM(HopType)

    HopType hopType = SingleHop;
    // Possibly with a "/n" suffix.
    QString deviceIpv4Address;
    // The VPN gateway inside the tunnel.
    QString serverIpv4Gateway;
    // An extra (IPv6) DNS address, permitted when a DNS server is the gateway.
    QString serverIpv6Gateway;
    // Identity of the peer.
    QString serverPublicKey;
    // The VPN server's own address.
    QString serverIpv4AddrIn;
    QString primaryDnsServer;
    QString secondaryDnsServer;
    int serverPort = 0;
    int deviceMTU = 1420;
    // Routed into the tunnel.
    QList<CidrAddress> allowedIPAddressRanges;
    // Addresses or a.b.c.d/n ranges kept outside the tunnel.
    QStringList excludedAddresses;
    // Applications kept outside the tunnel.
    QStringList vpnDisabledApps;
    // DNS servers the kill switch lets through.
    QStringList allowedDnsServers;

    // Carried with the record for a tunnel backend; nothing in this
    // service sets or reads them.
    QString privateKey;
    QString deviceIpv6Address;
    QString serverPskKey;
    bool killSwitchEnabled = false;
    // The tunnel that the proxy core binds its sockets to.
    bool carriesProxyCore = false;
    // The extra interface keys of the CorvelWG family, by name.
    QMap<QString, QString> extraInterfaceKeys;
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::InterfaceConfig)
