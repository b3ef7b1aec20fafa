#include "service/privileged/clientcertificatebundle.h"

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
using KeyInfo = std::unique_ptr<PKCS8_PRIV_KEY_INFO, OpenSslDeleter<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>>;

QByteArray der(X509 *certificate)
{
    const int length = i2d_X509(certificate, nullptr);
    if (length <= 0)
        return {};
    QByteArray bytes(length, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(bytes.data());
    return i2d_X509(certificate, &out) == length ? bytes : QByteArray();
}

QByteArray keyDer(EVP_PKEY *key)
{
    const KeyInfo info(EVP_PKEY2PKCS8(key));
    if (!info)
        return {};
    const int length = i2d_PKCS8_PRIV_KEY_INFO(info.get(), nullptr);
    if (length <= 0)
        return {};
    QByteArray bytes(length, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(bytes.data());
    if (i2d_PKCS8_PRIV_KEY_INFO(info.get(), &out) != length) {
        wipeBytes(bytes);
        return {};
    }
    return bytes;
}

} // namespace

ClientCertificateBundle::~ClientCertificateBundle()
{
    wipeBytes(privateKey);
}

std::optional<ClientCertificateBundle> ClientCertificateBundle::open(const QByteArray &pkcs12, const QString &password)
{
    if (pkcs12.isEmpty())
        return std::nullopt;
    Bio input(BIO_new_mem_buf(pkcs12.constData(), int(pkcs12.size())));
    if (!input)
        return std::nullopt;
    Pkcs12 archive(d2i_PKCS12_bio(input.get(), nullptr));
    if (!archive)
        return std::nullopt;

    QByteArray passwordBytes = password.toUtf8();
    EVP_PKEY *key = nullptr;
    X509 *certificate = nullptr;
    STACK_OF(X509) *others = nullptr;
    const bool opened = PKCS12_parse(archive.get(), passwordBytes.constData(), &key, &certificate, &others) == 1;
    wipeBytes(passwordBytes);
    const PrivateKey ownedKey(key);
    const Certificate ownedCertificate(certificate);
    const Certificates ownedOthers(others);
    if (!opened || !key || !certificate || X509_check_ca(certificate) != 0
        || X509_check_private_key(certificate, key) != 1)
        return std::nullopt;

    ClientCertificateBundle bundle;
    const int count = others ? sk_X509_num(others) : 0;
    if (count < 1 || count > kMaxAuthorities)
        return std::nullopt;
    for (int i = 0; i < count; ++i) {
        X509 *authority = sk_X509_value(others, i);
        // A second end-entity certificate is no authority.
        if (X509_check_ca(authority) == 0)
            return std::nullopt;
        const QByteArray bytes = der(authority);
        if (bytes.isEmpty())
            return std::nullopt;
        bundle.authorities << bytes;
    }
    bundle.certificate = der(certificate);
    bundle.privateKey = keyDer(key);
    if (bundle.certificate.isEmpty() || bundle.privateKey.isEmpty())
        return std::nullopt;
    return bundle;
}

} // namespace corvel
