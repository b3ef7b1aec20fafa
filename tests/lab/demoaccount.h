#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class ClientBackend;

// The demo account the lab's backend serves: it signs in with its password,
// holds a running 12-month plan, lists this client among its devices, sees
// the price catalogue and offers four locations, one for each road of the
// product (the proxy core's over TCP with TLS and over mKCP). The backend tells the window what each location offers as
// it does for every account: an OpenVPN candidate over UDP in the UDP list, a
// VLESS one ("xray-reality" over TCP) in the TCP list; the traffic mode is
// the user's choice in the window.
class DemoAccount
{
public:
    static inline const QString kEmail = QStringLiteral("demo@lab.test");
    static inline const QString kPassword = QStringLiteral("kestrel-lab");
    // The lab client's installation, so that the device list names it.
    static inline const QString kInstallationUuid = QStringLiteral("6b1f3c2a-4d5e-4f60-8a7b-9c0d1e2f3a4b");

    struct Location
    {
        QString node;
        QString country;
        QString city;
        // What it runs, as the lab names it to a user.
        QString road;
        // How a user connects it in the window.
        QString howTo;
        bool openVpn = false;
        bool vless = false;
        // The VLESS server's mKCP inbound instead of its TLS one.
        bool kcp = false;
    };

    // Where the lab's servers are, for the configurations provisioned.
    struct Servers
    {
        QString openVpnProfile;
        QString openVpnAddress;
        int openVpnPort = 1194;
        QString vlessLink;
        QString vlessKcpLink;
    };

    // In the order the lab lists them; the first is chosen when the client starts.
    static QList<Location> locations();

    struct Device
    {
        QString id;
        QString name;
        QString status;
        int lastOnlineDaysAgo = 0;
    };
    // This client first, then the account's other devices.
    static QList<Device> devices();

    // Scripts the backend: sign-in, the plan and devices as of `now`, the
    // prices, and each location's candidates and configurations.
    static void serve(ClientBackend &backend, const Servers &servers, const QDateTime &now);
};
