#pragma once

#include <QString>

#include <array>

namespace corvel {

// The five texts that travel with a configuration request of one protocol
// and come back with a captcha, so that the retry sends the same keys.
using ProtocolKeyData = std::array<QString, 5>;

namespace protocolkey {
inline constexpr int kCwgPrivateKey = 2; // replaces "$WIREGUARD_CLIENT_PRIVATE_KEY" in a returned configuration
inline constexpr int kCwgPublicKey = 3;  // "public_key" of "cwg"
inline constexpr int kXrayClientId = 4;  // "public_key" of "vless"
} // namespace protocolkey

// Five empty texts; "vless" gets a new client id. No CorvelWG key pair is
// made, so "cwg" sends no public key.
ProtocolKeyData makeProtocolData(const QString &protocol);

// The text sent as "public_key" for the protocol; empty for the others.
QString publicKeyFor(const QString &protocol, const ProtocolKeyData &data);

} // namespace corvel
