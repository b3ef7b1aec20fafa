#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QProcess;

// A key pair made by the real wg; empty keys when wg failed.
struct WireGuardKeys
{
    QString privateKey;
    QString publicKey;
};
WireGuardKeys makeWireGuardKeys();

// A WireGuard peer of Debian's wireguard-go (there is no kernel module here)
// in a network namespace of its own, named per run, joined by a veth pair
// to the network namespace of a running process, such as a lab container's
// first one. Its wireguard-go is stopped by its pid and its namespace goes
// with the object, also when the test failed.
//
//   peer namespace                                   the process's namespace
//   <interface> 10.8.1.x/32, 10.216.<n>.2/24 --veth-- 10.216.<n>.1/24
class WireGuardPeer
{
public:
    // `number`, 1 to 250, tells the peers of one run apart.
    explicit WireGuardPeer(int number);
    ~WireGuardPeer();
    WireGuardPeer(const WireGuardPeer &) = delete;
    WireGuardPeer &operator=(const WireGuardPeer &) = delete;

    // Empty when the peer can run here; otherwise why not.
    static QString unavailableReason();

    // Joins the namespace of `pid` and starts wireguard-go; empty on
    // success, else why not.
    QString setUp(qint64 pid);
    // The address of the link's far end, where the peer reaches the server.
    QString farAddress() const;

    // The peer's file as wg-quick would take it: its own keys stripped, the
    // rest set with wg, its address on the interface and a route to
    // `tunnelSubnet` through it. Empty on success, else why not.
    QString configure(const QString &conf, const QString &address, const QString &tunnelSubnet);
    // At least one of three pings through the tunnel came back.
    bool ping(const QString &address) const;
    // `wg show <interface>` in the peer's namespace.
    QByteArray show() const;

private:
    QString m_namespace;
    QString m_interface;
    QString m_nearEnd;
    QString m_farEnd;
    int m_number;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_daemon;
    bool m_namespaceMade = false;
};
