#include "service/privileged/certificateimportcheck.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "service/privileged/secretwipe.h"

namespace corvel {

namespace {

template<typename T, void (*Free)(T *)>
struct OpenSslDeleter
{
    void operator()(T *object) const { Free(object); }
};

void freeCertificates(STACK_OF(X509) *certificates)
{
    sk_X509_pop_free(certificates, X509_free);
}

using Bio = std::unique_ptr<BIO, OpenSslDeleter<BIO, BIO_free_all>>;
using Pkcs12 = std::unique_ptr<PKCS12, OpenSslDeleter<PKCS12, PKCS12_free>>;
using PrivateKey = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;
using Certificates = std::unique_ptr<STACK_OF(X509), OpenSslDeleter<STACK_OF(X509), freeCertificates>>;

} // namespace

bool isImportableClientCertificate(const QByteArray &contents, const QString &password)
{
    if (contents.isEmpty() || contents.size() > maxCertificateFileSize)
        return false;
    Bio input(BIO_new_mem_buf(contents.constData(), int(contents.size())));
    if (!input)
        return false;
    Pkcs12 archive(d2i_PKCS12_bio(input.get(), nullptr));
    if (!archive)
        return false;

    QByteArray passwordBytes = password.toUtf8();
    EVP_PKEY *key = nullptr;
    X509 *certificate = nullptr;
    STACK_OF(X509) *others = nullptr;
    const bool opened = PKCS12_parse(archive.get(), passwordBytes.constData(), &key, &certificate, &others) == 1;
    wipeBytes(passwordBytes);
    const PrivateKey ownedKey(key);
    const Certificate ownedCertificate(certificate);
    const Certificates ownedOthers(others);
    if (!opened || !key || !certificate)
        return false;
    // Every further certificate, a CA's or a second one, lands among the others.
    if (others && sk_X509_num(others) > 0)
        return false;
    return X509_check_ca(certificate) == 0 && X509_check_private_key(certificate, key) == 1;
}

} // namespace corvel
