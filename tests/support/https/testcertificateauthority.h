#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A certificate authority of the test's own, made with openssl in a private
// folder that goes with the object. It issues server certificates for
// loopback names; tests trust it explicitly, never by ignoring TLS errors.
class TestCertificateAuthority
{
public:
    // Empty on success, else why the authority could not be made.
    QString create();

    // Readable by every user; the keys stay the test's.
    QString certificateFile() const;
    QList<QSslCertificate> certificates() const { return m_certificates; }

    struct Issued
    {
        QString certificateFile;
        QString keyFile;
    };
    // A server certificate for these DNS names and IP addresses, named `name`
    // in the folder. Empty files and the error in `error` when it fails.
    Issued issue(const QString &name, const QStringList &dnsNames, const QStringList &ipAddresses,
                 QString *error) const;
    // The usual one: "localhost" and 127.0.0.1.
    Issued issueLoopback(QString *error) const;

    // Adds the authority to the process's default TLS configuration, for code
    // that takes the default (the account script's transport, for one).
    void trustInDefaultConfiguration() const;

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QList<QSslCertificate> m_certificates;
};
