#pragma once

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>

namespace corvel {

template<typename T, void (*Free)(T *)>
struct OpenSslDeleter
{
    void operator()(T *object) const { Free(object); }
};

void freeCertificateStack(STACK_OF(X509) *certificates);

using PrivateKey = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;
using Certificates = std::unique_ptr<STACK_OF(X509), OpenSslDeleter<STACK_OF(X509), freeCertificateStack>>;

// What a PKCS#12 file holds once opened with its password: the key, the
// certificate that belongs to it and every further certificate.
struct Pkcs12Contents
{
    PrivateKey key;
    Certificate certificate;
    Certificates others;

    // Opens the archive; empty when it is no PKCS#12, the password does not
    // open it, or it carries no key with a certificate.
    static std::optional<Pkcs12Contents> open(const QByteArray &archive, const QString &password);

    // The certificate is an end entity's (no CA) and belongs to the key.
    bool holdsClientCertificate() const;
    int otherCount() const;
};

} // namespace corvel
