/*
 * Makes an RSA key and a signed certificate request in memory with OpenSSL and hands both back as
 * PEM text. create() drives the steps in order: key, blank request, subject, public key,
 * signature, then the two texts through memory BIOs. Each OpenSSL object sits in a unique_ptr, so
 * an early return frees what was made so far. The early returns give back an empty result, never a
 * key without its request.
 */
#include "client/config/configurators/clientcertrequest.h"

#include <QDebug>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace corvel {

namespace {

struct PkeyFree { void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); } };
struct PkeyCtxFree { void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); } };
struct ReqFree { void operator()(X509_REQ *req) const { X509_REQ_free(req); } };
struct BioFree { void operator()(BIO *bio) const { BIO_free(bio); } };
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

Pkey generateRsaKey()
{
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    EVP_PKEY *key = nullptr;
    // The key size can only be set on a context already initialised for key generation, so the
    // order of these calls matters.
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 2048) <= 0
        || EVP_PKEY_keygen(ctx.get(), &key) <= 0) // the default public exponent is 65537
        return {};
    return Pkey(key);
}

QString bioText(BIO *bio)
{
    // The pointer leads into the BIO's own buffer, so the text is copied out before the caller
    // frees the BIO.
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QString::fromLatin1(data, size) : QString();
}

} // namespace

ClientCertRequest ClientCertRequest::create(const QString &commonName)
{
    const Pkey key = generateRsaKey();
    std::unique_ptr<X509_REQ, ReqFree> request(X509_REQ_new());
    if (!key || !request) {
        qCritical() << "Out of memory while making a certificate request";
        return {};
    }
    if (!X509_REQ_set_version(request.get(), 0)) {
        qWarning() << "Could not get X509!";
        return {};
    }
    // The name belongs to the request and must not be freed here; the entries go straight into it.
    X509_NAME *subject = X509_REQ_get_subject_name(request.get());
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(subject, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("ORG"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(""), -1, -1, 0);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn.constData()),
                               -1, -1, 0);
    // Subject and public key must be in place before signing, since the signature covers both.
    if (!X509_REQ_set_pubkey(request.get(), key.get())) {
        qWarning() << "Could not set pubkey!";
        return {};
    }
    // The call returns the signature length, so zero and below mean failure.
    if (X509_REQ_sign(request.get(), key.get(), EVP_sha256()) <= 0) {
        qWarning() << "Could not sign request!";
        return {};
    }

    Bio keyBio(BIO_new(BIO_s_mem()));
    Bio requestBio(BIO_new(BIO_s_mem()));
    if (!keyBio || !requestBio) {
        qCritical() << "Out of memory while making a certificate request";
        return {};
    }
    if (!PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)) {
        qCritical() << "PEM_write_bio_PrivateKey";
        return {};
    }
    ClientCertRequest result;
    result.privateKey = bioText(keyBio.get());
    if (result.privateKey.isEmpty()) {
        qCritical() << "Failed to generate a random private key";
        return {};
    }
    if (!PEM_write_bio_X509_REQ(requestBio.get(), request.get()))
        return {};
    result.request = bioText(requestBio.get());
    if (result.request.isEmpty())
        return {};
    return result;
}

} // namespace corvel
