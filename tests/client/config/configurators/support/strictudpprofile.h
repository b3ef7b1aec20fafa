#pragma once

#include <QString>

namespace udp_profile {

inline QString pem(const QString &label, const QString &body = QStringLiteral("QUJDREVGR0hJSktMTU5PUA=="))
{
    return QStringLiteral("-----BEGIN %1-----\n%2\n-----END %1-----\n").arg(label, body);
}

// The one accepted shape of a strict OpenVPN UDP profile, for server
// 10.1.2.3 port 1194.
inline QString strictProfile()
{
    return QStringLiteral("client\n"
                          "dev tun\n"
                          "proto udp\n"
                          "remote 10.1.2.3 1194 udp\n"
                          "nobind\n"
                          "persist-key\n"
                          "persist-tun\n"
                          "remote-cert-tls server\n"
                          "verify-x509-name vpn-server.example name\n"
                          "tls-version-min 1.2\n"
                          "auth SHA256\n"
                          "data-ciphers AES-256-GCM:AES-128-GCM:CHACHA20-POLY1305\n"
                          "redirect-gateway def1\n"
                          "dhcp-option DNS 192.168.7.53\n"
                          "verb 0\n"
                          "<ca>\n")
        + pem(QStringLiteral("CERTIFICATE")) + QStringLiteral("</ca>\n<cert>\n") + pem(QStringLiteral("CERTIFICATE"))
        + QStringLiteral("</cert>\n<key>\n") + pem(QStringLiteral("PRIVATE KEY"))
        + QStringLiteral("</key>\n<tls-crypt>\n#\n# 2048 bit OpenVPN static key\n#\n")
        + pem(QStringLiteral("OpenVPN Static key V1")) + QStringLiteral("</tls-crypt>\n");
}

} // namespace udp_profile
