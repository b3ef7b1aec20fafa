#pragma once

#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// The probe's far end inside a server namespace: nginx serving the check,
// favicon and trace paths over TLS under a test CA made with openssl, for
// host names and literal addresses, and dnsmasq answering the names. Both
// are started with "ip netns exec" (which replaces itself, so the pids are
// theirs) and stopped by pid when this goes.
class NamespaceWebServices
{
public:
    explicit NamespaceWebServices(QString nameSpace);
    ~NamespaceWebServices();

    static QString unavailableReason();

    // names all point to siteAddress; empty on success, else the cause.
    QString start(const QStringList &names, const QString &siteAddress, const QStringList &literalAddresses,
                  const QString &resolverAddress);
    void stopWeb();

    QList<QSslCertificate> caCertificates() const { return m_ca; }
    // One line per request: client address, user agent in quotes, request line.
    QString accessLog() const;

private:
    QString makeCertificates(const QStringList &names, const QStringList &addresses);
    QString startInNamespace(const QString &program, const QStringList &arguments, const QString &pidFile);

    QString m_nameSpace;
    QTemporaryDir m_dir;
    QList<QSslCertificate> m_ca;
    std::unique_ptr<QProcess> m_nginx;
    std::unique_ptr<QProcess> m_dnsmasq;
};
