#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "client/config/sharelinks/shadowsocksserver.h"
#include "client/config/sharelinks/trojanserver.h"

// The pieces every share-link parser assembles into an Xray client
// configuration: one outbound to the proxy server and one local inbound.
namespace corvel {

QJsonObject buildOutboundEntry(const QString &tag, const QString &protocol, const QJsonObject &settings,
                               const QJsonObject &streamSettings, const QJsonObject &mux,
                               const QString &sendThrough);

QJsonObject buildShadowsocksOutboundSettings(const QList<ShadowsocksServer> &servers);
QJsonObject buildTrojanOutboundSettings(const QList<TrojanServer> &servers);

// Port of the local SOCKS inbound as the parsers write it.
constexpr int defaultLocalInboundPort = 10808;

// The local SOCKS inbound on 127.0.0.1:10808 without authentication.
QJsonObject buildDefaultInbound();

// {"outbounds": [outbound], "inbounds": [the default inbound]}.
QJsonObject buildClientConfig(const QJsonObject &outbound);

// The whole configuration of one Shadowsocks server.
QJsonObject buildShadowsocksClientConfig(const ShadowsocksServer &server);

// Index of the first inbound whose protocol is "socks" in any letter case, or -1.
int findSocksInbound(const QJsonArray &inbounds);

} // namespace corvel
