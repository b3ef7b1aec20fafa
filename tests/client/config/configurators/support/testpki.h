#pragma once

#include <QString>
#include <QTemporaryDir>

// A throw-away certificate authority made with Debian's easy-rsa: a CA, a
// server certificate "server", a client certificate "client" and an OpenVPN
// static key, each readable as PEM text.
class TestPki
{
public:
    bool create(QString *error);

    QString caCert() const { return pemOf(QStringLiteral("pki/ca.crt")); }
    QString serverCert() const { return pemOf(QStringLiteral("pki/issued/server.crt")); }
    QString serverKey() const { return pemOf(QStringLiteral("pki/private/server.key")); }
    QString clientCert() const { return pemOf(QStringLiteral("pki/issued/client.crt")); }
    QString clientKey() const { return pemOf(QStringLiteral("pki/private/client.key")); }
    QString staticKey() const { return read(QStringLiteral("ta.key")); }

    // Imports and signs a client request under `name` as the server side
    // does; the issued certificate's PEM, empty on failure.
    QString signClientRequest(const QString &request, const QString &name, QString *error);
    QString dirPath() const { return m_dir.path(); }

    static QString easyRsaPath() { return QStringLiteral("/usr/share/easy-rsa/easyrsa"); }

private:
    QString read(const QString &relativePath) const;
    // easy-rsa puts a text dump in front of issued certificates.
    QString pemOf(const QString &relativePath) const;

    QTemporaryDir m_dir;
};
