#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class EndToEndNetwork;

// What leaves an end-to-end network's client namespace by its uplink, seen
// where it arrives: a counter table in the server namespace counts each
// probe kind's packets from the client's link, the tunnel's own transport to
// its server aside, and everything else from that link as "other". The
// probes are real packets from the client namespace to addresses the server
// namespace holds, so a leaked one is counted and answered, and one the
// client's rules drop is refused at once: a round waits only for answers.
namespace uplinkleaks {

enum class Kind {
    Icmp, // an echo request to the outside address
    Tcp, // a connection to the outside address
    Udp, // a datagram to the outside address
    Dns, // a query to the uplink's resolver
    Ipv6, // a datagram to an outside IPv6 address
    Nat64, // a datagram to the outside address in 64:ff9b::/96
    Server, // a connection to the tunnel's server on a port its transport does not use
};

// The probes to the outside; the server's is asked for by name.
QList<Kind> allKinds();
QString kindName(Kind kind);

// The tunnel's own transport to its server, which the count leaves aside
// (with the kernel's "unreachable" answers to the server about it).
struct Transport
{
    QString serverAddress;
    QString protocol; // "udp" or "tcp"
    QList<quint16> ports;
};

// The packets of each kind that arrived, and those of no probe ("other").
struct Count
{
    QMap<QString, qint64> packets;
    qint64 total() const;
    // "ICMP 2, other 1"; only the kinds with packets.
    QString describe() const;
    Count since(const Count &before) const;
};

// What the client saw of each probe: "answered", "refused: <why>" or
// "no answer" (the only outcome a round waits for, up to its hang guard).
using Outcomes = QMap<QString, QString>;

class UplinkCounter
{
public:
    explicit UplinkCounter(EndToEndNetwork &network);
    ~UplinkCounter();
    UplinkCounter(const UplinkCounter &) = delete;
    UplinkCounter &operator=(const UplinkCounter &) = delete;

    // Puts the probes' addresses on the network (IPv6 on the link, the
    // outside addresses on the server's loopback) and the counter table in
    // the server namespace. Empty on success, else why not.
    QString install(const Transport &transport) { return install(QList<Transport> { transport }); }
    // The same for a network whose client has several roads to its servers.
    QString install(const QList<Transport> &transports);
    // The counters now; empty packets when they cannot be read.
    Count read() const;
    // Where what counted as "other" went, "address protocol port" each,
    // since the counter table was made.
    QStringList otherDestinations() const;
    // Sends one probe of each kind from the client namespace; the server's
    // goes to the first transport's server.
    Outcomes probe(const QList<Kind> &kinds = allKinds()) const;

private:
    QString nft(const QStringList &arguments, const QByteArray &input = {}, QByteArray *output = nullptr) const;

    EndToEndNetwork &m_network;
    bool m_installed = false;
    QString m_serverAddress;
};

} // namespace uplinkleaks
