#pragma once

#include <QHostAddress>
#include <QNetworkInterface>
#include <QObject>
#include <QPair>
#include <QRegExp>
#include <QRegularExpression>
#include <QString>

#include "common/utils/defaultuplink.h"

namespace corvel {

class RouteTable;

class NetworkUtilities : public QObject
{
    Q_OBJECT
public:
    static bool isIpv4Address(const QString &text);
    // An IPv4 address written exactly in its dotted form: nothing around it,
    // no leading zeros. Settings that end up in configuration texts hold
    // only such texts.
    static bool isIpv4AddressText(const QString &text);
    // An address, or an address with a prefix length from 0 to 32.
    static bool isIpv4AddressOrSubnet(const QString &text);

    // The address of "a.b.c.d/n" or "a.b.c.d"; empty for text without
    // exactly three dots. Nothing else is checked.
    static QString ipv4FromCidr(const QString &text);
    // The dotted mask of the prefix length; "255.255.255.255" without one or
    // for one that is not a number from 0 to 32.
    static QString netmaskFromCidr(const QString &text);

    // The two QRegExp patterns carry no anchors: validate with exactMatch.
    static QRegExp domainRegExp();
    static QRegularExpression ipAddressRegExp();
    static QRegExp ipAddressWithSubnetRegExp();

    // The text itself when it is an address, else the first address of a
    // blocking lookup; empty when the lookup finds none.
    static QString resolveHostAddress(const QString &host);

    // -1 when the system has no route to the address.
    static int bestRouteInterfaceIndex(const QHostAddress &address);
    static int bestRouteInterfaceIndex(const QHostAddress &address, const RouteTable &table);

    static DefaultUplink findDefaultUplink();
    static DefaultUplink findDefaultUplink(const RouteTable &table);

    // The gateway as dotted text and its interface; empty and invalid when
    // there is no uplink.
    static QPair<QString, QNetworkInterface> defaultGatewayAndInterface();
    static QPair<QString, QNetworkInterface> defaultGatewayAndInterface(const RouteTable &table);
};

} // namespace corvel
