#pragma once

#include "client/connection/xray/smartunderlaycontext.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace corvel {

// The rules file is never read past this size.
inline constexpr qint64 kRoutingRulesMaxBytes = 4194304;

inline const QString kRoutingRulesFileName = QStringLiteral("ky-routing-rules.json");

// Lower-case hexadecimal SHA-256 of the rules file shipped with this client.
QByteArray shippedRoutingRulesDigest();

// The rules file beside the client program, or nothing when it cannot be
// opened or is larger than the limit (then it is not read at all).
std::optional<QByteArray> readRoutingRulesFile(const QString &path);

// The policy object of a mode: the mode is exactly "smart" or "global", the
// bytes are within the limit and hash to the expected digest, and they hold a
// schema 1 document with that policy.
std::optional<QJsonObject> readRoutingPolicy(const QByteArray &rulesBytes, const QString &mode,
                                             const QByteArray &expectedDigest = shippedRoutingRulesDigest());

// {"tag", "protocol": "freedom", "sendThrough": address, ... "interface": name}
QJsonObject makeBoundFreedomOutbound(const QString &tag, const QString &interfaceName, const QString &address);

// Rewrites a plain Xray client configuration by the policy of a mode: the one
// REALITY VLESS outbound becomes "ky-proxy", the policy's outbounds, routing
// and DNS follow. On false the configuration is unchanged.
bool buildTrafficPolicy(const QByteArray &rulesBytes, const QString &mode, QJsonObject &config,
                        const QByteArray &expectedDigest = shippedRoutingRulesDigest());

// The same from the shipped rules file beside the client program and the
// window's traffic-mode preference.
bool buildTrafficPolicy(QJsonObject &config);

// Replaces the configuration of the smart mode's Xray half: "ky-proxy" leaves
// through the owned adapter, "ky-direct" through the physical uplink. On false
// the configuration is unchanged.
bool buildSmartUnderlayPolicy(const QByteArray &rulesBytes, const QString &mode, const SmartUnderlayContext &context,
                              const QJsonArray &inbounds, QJsonObject &config,
                              const QByteArray &expectedDigest = shippedRoutingRulesDigest());

} // namespace corvel
