#pragma once

#include <QHostAddress>
#include <QString>

#include "tests/platform/network/testnetworknamespace.h"

// Two namespaces of the run's own, the test's thread inside the first (the
// client's), so the service and the driver it starts run there:
//
//   client namespace                    outside namespace
//   uplink 10.232.0.2/24   ---veth---   10.232.0.1/24 (the uplink's resolver)
//   default via 10.232.0.1              10.232.0.10 (the tunnel's peer)
//                                       10.232.0.20 (in the allowed range)
//   tunnel 10.233.0.2/24   ---veth---   10.233.0.1/24 (the tunnel's resolver)
//
// The second link stands for the tunnel's adapter: the kill switch lets its
// traffic through by its index, as it does an adapter's.
//
// A guest (addGuestBehindNat) stands for a container or a virtual machine
// behind the machine's NAT: a third namespace whose default route is the
// client namespace, which forwards its packets and masquerades them on the
// uplink and the tunnel's link:
//
//   guest namespace                     client namespace
//   10.234.0.2/24          ---veth---   kyguest 10.234.0.1/24
//   default via 10.234.0.1              ip_forward on, masquerade out
//
// and a counter in the outside namespace of the IPv4 packets that arrive
// from the client over the uplink (guestUplinkPackets).
class KillSwitchLab
{
public:
    static inline const QString kUplink = QStringLiteral("kyuplink");
    static inline const QString kTunnel = QStringLiteral("kytunnel");
    static inline const QHostAddress kOutside { QStringLiteral("10.232.0.1") };
    static inline const QHostAddress kPeer { QStringLiteral("10.232.0.10") };
    static inline const QHostAddress kAllowedHost { QStringLiteral("10.232.0.20") };
    static inline const QString kAllowedRange = QStringLiteral("10.232.0.16/28");
    static inline const QHostAddress kTunnelResolver { QStringLiteral("10.233.0.1") };

    static inline const QString kGuestLink = QStringLiteral("kyguest");
    static inline const QString kGuestNetwork = QStringLiteral("10.234.0.0/24");

    KillSwitchLab() : m_client(QStringLiteral("ksc")), m_outside(QStringLiteral("kso")), m_guest(QStringLiteral("ksg")) {}

    // Empty once both namespaces and links stand, else why not.
    QString setUp();
    QString clientNamespace() const { return m_client.name(); }
    QString outsideNamespace() const { return m_outside.name(); }
    const TestNetworkNamespace &client() const { return m_client; }
    int tunnelIndex() const { return m_tunnelIndex; }

    // The kill switch's table in the client namespace, as `nft` lists it;
    // empty when there is none.
    QString serviceTable() const;

    // Empty once the guest, the client's forwarding and NAT and the
    // outside's counter stand (after setUp), else why not.
    QString addGuestBehindNat();
    QString guestNamespace() const { return m_guest.name(); }
    // The IPv4 packets that arrived in the outside namespace over the uplink
    // since the counter was made; -1 when it cannot be read.
    qint64 uplinkPackets() const;

private:
    TestNetworkNamespace m_client;
    TestNetworkNamespace m_outside;
    TestNetworkNamespace m_guest;
    int m_tunnelIndex = 0;
};
