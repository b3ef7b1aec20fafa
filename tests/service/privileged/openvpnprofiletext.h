#pragma once

#include <QString>
#include <QStringList>

// A profile of the one shape the service runs, built line by line so a test
// can change one line or one block. The PEM bodies are placeholders: the
// check reads markers, not keys.
namespace corvel::profiletest {

inline QString pemBlock(const QString &label, const QString &body = QStringLiteral("TUlJQmtUQ0NBVGVnQXdJQkFn"))
{
    return QStringLiteral("-----BEGIN %1-----\n%2\n-----END %1-----\n").arg(label, body);
}

struct ProfileText
{
    QStringList directives = {
        "client", "dev tun", "proto udp", "remote 10.0.0.1 1194 udp", "nobind", "persist-key", "persist-tun",
        "remote-cert-tls server", "verify-x509-name server_KyTest name", "tls-version-min 1.2", "auth SHA256",
        "data-ciphers AES-256-GCM:AES-128-GCM:CHACHA20-POLY1305", "redirect-gateway def1",
        "dhcp-option DNS 10.8.0.1", "verb 0",
    };
    QString ca = pemBlock(QStringLiteral("CERTIFICATE"));
    QString cert = pemBlock(QStringLiteral("CERTIFICATE"));
    QString key = pemBlock(QStringLiteral("PRIVATE KEY"));
    QString tlsCrypt = pemBlock(QStringLiteral("OpenVPN Static key V1"));
    QString lineEnd = QStringLiteral("\n");

    ProfileText &replace(const QString &directiveName, const QString &line)
    {
        for (QString &directive : directives) {
            if (directive.section(QLatin1Char(' '), 0, 0) == directiveName)
                directive = line;
        }
        return *this;
    }

    QString text() const
    {
        QString out = directives.join(QLatin1Char('\n')) + QLatin1Char('\n');
        out += QStringLiteral("<ca>\n%1</ca>\n<cert>\n%2</cert>\n<key>\n%3</key>\n<tls-crypt>\n%4</tls-crypt>\n")
                   .arg(ca, cert, key, tlsCrypt);
        if (lineEnd != QLatin1String("\n"))
            out.replace(QLatin1Char('\n'), lineEnd);
        return out;
    }
};

// The client template of the self-hosted OpenVPN container, filled as the
// configurator and the connection fill it: tls-auth with its key direction,
// two DNS servers and the Windows-only DNS block.
inline QString configuratorProfile()
{
    return QStringLiteral("client\ndev tun\nproto udp\nresolv-retry infinite\nnobind\npersist-key\npersist-tun\n\n"
                          "cipher AES-256-GCM\nauth SHA512\nverb 3\ntls-client\ntls-version-min 1.2\nkey-direction 1\n"
                          "remote-cert-tls server\n\ndhcp-option DNS 1.1.1.1\n"
                          "dhcp-option DNS 1.0.0.1\nblock-outside-dns\n\nremote 203.0.113.7 1194\n\n\n\n")
           + QStringLiteral("<ca>\n%1</ca>\n<cert>\n%2</cert>\n<key>\n%3</key>\n<tls-auth>\n%4</tls-auth>\n")
                 .arg(pemBlock(QStringLiteral("CERTIFICATE")), pemBlock(QStringLiteral("CERTIFICATE")),
                      pemBlock(QStringLiteral("PRIVATE KEY")), pemBlock(QStringLiteral("OpenVPN Static key V1")))
           + QStringLiteral("\nredirect-gateway def1 ipv6 bypass-dhcp\nblock-ipv6\n");
}

} // namespace corvel::profiletest
