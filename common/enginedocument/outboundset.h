#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace corvel {

// The engine's outbounds dial with the service's own socket mark, which
// routes them past the tunnel: each may lead only where the connection
// itself goes. Beside the client's inbounds a document then holds
//  - the connection's one VLESS server: one VLESS outbound with one server,
//    the first outbound, which takes all traffic no rule routes elsewhere;
//    or, for the smart mode's half behind the owned adapter, in its place
//    the freedom outbound "ky-proxy" that names an interface and a source
//    address (the service proves they are the owned adapter's before the
//    core starts);
//  - freedom outbounds that only the local networks reach (the client's
//    "ky-direct"): every rule that names one routes by "ip" with each entry
//    inside 10/8, 172.16/12, 192.168/16, 169.254/16, 127/8, fc00::/7,
//    fe80::/10 or ::1, the routing resolves no name ("domainStrategy"
//    "AsIs"), and none redirects;
//  - DNS outbounds with no address or port of their own: the core's resolver
//    answers their queries, and whatever they pass on goes through the first
//    outbound (throughTheConnection).
// Every outbound has a tag of its own. The first outbound that breaks this,
// in words a user can look up, as "a \"freedom\" outbound that reaches beyond
// the local networks (outbounds[1])"; empty when none does.
QString outboundSetRefusal(const QJsonObject &document);

// The engine's outbounds with every DNS outbound's own connections made
// through the first outbound (its "proxySettings"), never by a dial of its
// own. The first outbound keeps its tag; one without gets a fresh one.
QJsonArray throughTheConnection(QJsonArray outbounds);

// A value of the document as a refusal shows it: at most `length`
// characters, each one that does not print replaced by '?'.
QString shownInRefusal(const QString &text, qsizetype length);

} // namespace corvel
