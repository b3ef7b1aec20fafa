#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// The client's IKE credentials out of its PKCS#12, as the IKE daemon takes
// them. The key is wiped when the bundle ends.
struct ClientCertificateBundle
{
    QByteArray privateKey;       // PKCS#8, DER
    QByteArray certificate;      // DER
    QList<QByteArray> authorities; // DER

    ClientCertificateBundle() = default;
    ClientCertificateBundle(const ClientCertificateBundle &) = delete;
    ClientCertificateBundle &operator=(const ClientCertificateBundle &) = delete;
    ClientCertificateBundle(ClientCertificateBundle &&) = default;
    ClientCertificateBundle &operator=(ClientCertificateBundle &&) = default;
    ~ClientCertificateBundle();

    // The most authorities one file may carry.
    static constexpr int kMaxAuthorities = 4;

    // A PKCS#12 that opens with the password and holds one end-entity
    // certificate with its private key and, beside it, only CA certificates:
    // at least one, for the server's certificate must chain to an authority
    // the client was given. Null for anything else.
    static std::optional<ClientCertificateBundle> open(const QByteArray &pkcs12, const QString &password);
};

} // namespace corvel
