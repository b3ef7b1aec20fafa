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

} // namespace corvel::profiletest
