#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace corvel {

// The proxy engine this build runs is Debian's v2ray 4.34. It speaks an older
// dialect of the client documents the application keeps: VLESS without a
// flow over TCP, WebSocket, HTTP/2, mKCP or QUIC with TLS or none, and
// Shadowsocks with AEAD ciphers. A document that needs anything else cannot
// be carried and is refused whole, naming the first setting that is missing,
// so nothing ever runs with a silently weaker or different connection. Its
// outbounds lead only where the connection goes (outboundset.h): a
// Shadowsocks outbound is refused too.
//
// The engine's document is closed: it holds only the fields the client
// writes, each of its type and form, so nothing in it names a file for the
// engine to open. A text in the engine's forms of a file or an outside list
// ("ext:", "ext-ip:", "ext-domain:", "geosite:", "geoip:", "file:", in any
// case) refuses the document in whatever field it is, and so does a value of
// another form (a path where an address belongs), naming the field.
struct EngineTranslation
{
    // The engine's document; empty when refused.
    std::optional<QJsonObject> document;
    // The setting the engine cannot carry, in words a user can look up in
    // the server's settings ("REALITY security", "gRPC transport", ...).
    QString refusedSetting;
    // Settings left out because the engine has no such thing and the
    // connection is sound without them (the TLS fingerprint).
    QStringList droppedSettings;

    bool refused() const { return !document.has_value(); }
};

// Gives a port on the loopback where nothing listens, for a relay of the
// engine's own; 0 when there is none.
using LoopbackPortSource = std::function<quint16()>;

// The engine's per-connection timers, which the client sets in every
// document it builds and the only "policy" the translation carries (any
// other refuses the document): a connection ends as soon as its far end
// ended it, so the close reaches the client at once (the engine's own
// default holds it a second longer on each side), a half-closed one waits
// 5 s of silence for its answer, the handshake 4 s, an idle connection 300 s,
// and each connection buffers 512 KiB.
QJsonObject enginePolicy();

// Translates a client document to the engine's form. The engine cannot bind
// a socket to an interface: an outbound that names one in its socket options
// must also carry the socket mark that routes it there, or it is refused.
//
// The engine dials an HTTP/2 server without the outbound's socket options,
// so that connection would carry no mark and follow the tunnel's routes into
// the tunnel. Such an outbound dials a relay of the engine's own on the
// loopback instead (a "dokodemo-door" inbound on a port `relayPorts` gives),
// whose onward connection to the server leaves by an outbound with the
// socket options of the first, mark included. Without `relayPorts` the
// relays get port 0: such a document is for checks, not for the engine.
EngineTranslation translateForEngine(const QJsonObject &document, const LoopbackPortSource &relayPorts = {});

// The first setting of the document that the engine cannot carry; empty when
// it carries all of them.
QString engineRefusal(const QJsonObject &document);

// The field that holds the first text naming a file or an outside list, as
// "dns.servers[0].domains[1]"; empty when none does. A whole-document walk,
// cheap enough to run before anything else.
QString fieldNamingAFile(const QJsonObject &document);

} // namespace corvel
