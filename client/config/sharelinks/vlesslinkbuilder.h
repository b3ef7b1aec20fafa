#pragma once

#include <QString>

namespace corvel {

// What a vless:// link written for one server carries. An empty text is a
// field that is not set. host and path belong to the transport (ws,
// httpupgrade, xhttp, an HTTP header of raw/tcp), mode to XHTTP or gRPC
// ("multi"), headerType to raw/tcp and mKCP, seed to mKCP, serviceName to
// gRPC; alpn is the comma-separated ALPN list of TLS.
struct VlessLinkParams
{
    QString address;
    QString uuid;
    int port = 0;
    QString flow;
    QString encryption;
    QString network;
    QString security;
    QString sni;
    QString publicKey;
    QString shortId;
    QString fingerprint;
    QString spiderX;
    QString host;
    QString path;
    QString mode;
    QString headerType;
    QString seed;
    QString serviceName;
    QString alpn;
};

// Writes the link, fully encoded, with name as its fragment when not empty.
QString buildVlessLink(const VlessLinkParams &params, const QString &name);

} // namespace corvel
