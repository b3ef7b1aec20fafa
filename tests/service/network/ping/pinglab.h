#pragma once

#include <QHostAddress>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>

#include "tests/platform/network/testnetworknamespace.h"

// The network the ping tests run in, built once per test executable. The
// test's own namespace is the device; a peer namespace holds the tunnel's
// gateway, whose kernel answers echoes; a router namespace answers with
// "unreachable" for one range and drops another silently:
//
//   device kyd0 10.8.0.5/24 + 10.8.0.2/24 ---- kyp0 10.8.0.1/24 peer
//   device kyd1 10.9.0.2/24 ---- kyr0 10.9.0.1/24 router
//                                  unreachable 10.66.1.0/24, blackhole 10.66.2.0/24
//
// The device's first address is 10.8.0.5, so only a chosen source makes an
// echo leave from 10.8.0.2.
class PingLab
{
public:
    static inline const QString kGateway = QStringLiteral("10.8.0.1");
    static inline const QString kDevice = QStringLiteral("10.8.0.2/24");
    static inline const QString kDeviceAddress = QStringLiteral("10.8.0.2");
    static inline const QString kUnreachable = QStringLiteral("10.66.1.1");
    static inline const QString kBlackhole = QStringLiteral("10.66.2.1");

    struct Packet
    {
        QHostAddress source;
        QHostAddress destination;
        quint8 icmpType = 0;
        QByteArray icmpData; // after the 8-byte header
    };

    PingLab();
    ~PingLab();

    // Empty once built, else why not.
    QString setUp();
    QString peerName() const { return peer.name(); }
    QString routerName() const { return router.name(); }

    // Runs work with this thread inside that namespace; sockets made there stay there.
    static bool runIn(const QString &namespaceName, const std::function<void()> &work);

    // Starts capturing the ICMP packets that reach the peer's or the router's link.
    bool capturePeer() { return capture(peer.name(), QStringLiteral("kyp0"), &peerCapture); }
    bool captureRouter() { return capture(router.name(), QStringLiteral("kyr0"), &routerCapture); }
    QList<Packet> peerPackets() { return read(peerCapture); }
    QList<Packet> routerPackets() { return read(routerCapture); }

    // dnsmasq on 127.0.0.1 port 53 of the device namespace; empty or why not.
    QString startDnsmasq();
    void stopDnsmasq();

private:
    bool capture(const QString &namespaceName, const QString &interfaceName, int *fd);
    static QList<Packet> read(int fd);

    TestNetworkNamespace device;
    TestNetworkNamespace peer;
    TestNetworkNamespace router;
    int peerCapture = -1;
    int routerCapture = -1;
    std::unique_ptr<QProcess> dnsmasq;
};
