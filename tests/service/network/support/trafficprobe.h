#pragma once

#include <QHostAddress>
#include <QString>

// Real packets from one network namespace of the test's own to another (or
// to itself, for loopback): each probe answers whether its traffic got
// through, judged at the receiving socket and, where the protocol answers,
// by the answer coming back. A packet the sender's rules drop fails at once
// (the kernel refuses the send), so a blocked probe costs no waiting.
namespace trafficprobe {

enum class Kind {
    Icmp, // an echo request and its reply
    Tcp, // a connection accepted by a listener
    Udp, // a datagram received
    Dns, // a query to port 53 and the receiver's answer back
    Dhcp, // a broadcast from port 68 to port 67 out of the given link
};

QString kindName(Kind kind);

struct Route
{
    QString fromNamespace;
    QString toNamespace;
    QHostAddress to;
    // For Dhcp: the sender's link.
    QString link;
    // The sender's socket mark; 0 for none.
    quint32 mark = 0;
};

// True when the traffic got through within waitMs; why not in *why.
bool getsThrough(Kind kind, const Route &route, QString *why = nullptr, int waitMs = 3000);

} // namespace trafficprobe
