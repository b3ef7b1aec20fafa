/*
 * Opens a PKCS#12 archive in memory with OpenSSL and hands its key and certificates to owning
 * pointers, which free them on every return.
 */
#include "service/privileged/pkcs12contents.h"

#include <openssl/bio.h>
#include <openssl/pkcs12.h>
#include <openssl/x509v3.h>

#include "service/privileged/secretwipe.h"

namespace corvel {

void freeCertificateStack(STACK_OF(X509) *certificates)
{
    sk_X509_pop_free(certificates, X509_free);
}

std::optional<Pkcs12Contents> Pkcs12Contents::open(const QByteArray &archive, const QString &password)
{
    using Bio = std::unique_ptr<BIO, OpenSslDeleter<BIO, BIO_free_all>>;
    using Pkcs12 = std::unique_ptr<PKCS12, OpenSslDeleter<PKCS12, PKCS12_free>>;
    if (archive.isEmpty())
        return std::nullopt;
    // The BIO reads the archive's own bytes without copying them, so the archive must outlive it.
    const Bio input(BIO_new_mem_buf(archive.constData(), int(archive.size())));
    if (!input)
        return std::nullopt;
    const Pkcs12 parsed(d2i_PKCS12_bio(input.get(), nullptr));
    if (!parsed)
        return std::nullopt;

    QByteArray passwordBytes = password.toUtf8();
    EVP_PKEY *key = nullptr;
    X509 *certificate = nullptr;
    STACK_OF(X509) *others = nullptr;
    const bool opened = PKCS12_parse(parsed.get(), passwordBytes.constData(), &key, &certificate, &others) == 1;
    // Wiped before any return below, so the UTF-8 copy of the password goes on failure too.
    wipeBytes(passwordBytes);
    // Takes ownership before the result is looked at, so whatever a refused archive yielded is
    // still freed.
    Pkcs12Contents contents { PrivateKey(key), Certificate(certificate), Certificates(others) };
    if (!opened || !contents.key || !contents.certificate)
        return std::nullopt;
    return contents;
}

bool Pkcs12Contents::holdsClientCertificate() const
{
    return X509_check_ca(certificate.get()) == 0 && X509_check_private_key(certificate.get(), key.get()) == 1;
}

int Pkcs12Contents::otherCount() const
{
    // sk_X509_num gives -1 for a null stack, hence the explicit 0.
    return others ? sk_X509_num(others.get()) : 0;
}

} // namespace corvel
