#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace corvel {

// The server end of the one VLESS outbound of an Xray client document.
struct VlessPeer
{
    QString address;        // an IPv4 literal or a normalised DNS host name
    quint16 port = 0;
    QJsonObject outbound;   // the VLESS outbound exactly as found
};

// An IPv4 address in its canonical dotted text that a host can have: none of
// 0.0.0.0/8, loopback, multicast or the reserved 240.0.0.0/4 (the broadcast
// address included).
bool isUsableIpv4Literal(const QString &text);

// A VLESS user id the engine (Debian's v2ray) takes: a UUID, 32 hexadecimal
// digits in groups of 8-4-4-4-12 apart by hyphens, or without the hyphens.
// Servers that map a short text to an id have no such map in the engine,
// which refuses to start with any other text.
bool isVlessUserIdText(const QString &text);

// Outbounds that carry no traffic to a peer: "freedom", "blackhole", "dns".
bool isNonProxyOutbound(const QString &protocol);

// A JSON number that is a whole port from 1 to 65535.
bool isPortNumberInRange(const QJsonValue &value);

// True when "outbounds" holds exactly one VLESS outbound (besides freedom,
// blackhole and dns ones) whose single peer is a public-looking IPv4
// literal in canonical form with a port from 1 to 65535.
bool findUniqueVlessIpv4Peer(const QJsonObject &config, VlessPeer *peer);

// As findUniqueVlessIpv4Peer, but the peer may also be a DNS host name.
bool findUniqueVlessPeer(const QJsonObject &config, VlessPeer *peer);

} // namespace corvel
