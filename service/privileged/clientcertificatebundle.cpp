/*
 * Opens a PKCS#12 and encodes its certificates and key again as separate DER arrays. open() fills
 * a local bundle step by step and returns null at the first thing that does not fit; the bundle's
 * destructor then wipes the key if one was already stored.
 */
#include "service/privileged/clientcertificatebundle.h"

#include <openssl/pkcs12.h>
#include <openssl/x509v3.h>

#include "service/privileged/pkcs12contents.h"
#include "service/privileged/secretwipe.h"

namespace corvel {

namespace {

using KeyInfo = std::unique_ptr<PKCS8_PRIV_KEY_INFO, OpenSslDeleter<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>>;

QByteArray der(X509 *certificate)
{
    // The first call only measures. The second writes and moves its pointer past the end, which is
    // why it is given a separate variable.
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
        // A failed encoding may have left part of the key in the buffer.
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
    const std::optional<Pkcs12Contents> opened = Pkcs12Contents::open(pkcs12, password);
    if (!opened || !opened->holdsClientCertificate())
        return std::nullopt;

    ClientCertificateBundle bundle;
    const int count = opened->otherCount();
    // With the limit at 4, counts of 0 and 5 are refused and 1 to 4 go on.
    if (count < 1 || count > kMaxAuthorities)
        return std::nullopt;
    for (int i = 0; i < count; ++i) {
        X509 *authority = sk_X509_value(opened->others.get(), i);
        // A second end-entity certificate is no authority.
        if (X509_check_ca(authority) == 0)
            return std::nullopt;
        const QByteArray bytes = der(authority);
        if (bytes.isEmpty())
            return std::nullopt;
        bundle.authorities << bytes;
    }
    bundle.certificate = der(opened->certificate.get());
    bundle.privateKey = keyDer(opened->key.get());
    if (bundle.certificate.isEmpty() || bundle.privateKey.isEmpty())
        return std::nullopt;
    // The bundle cannot be copied: it is moved into the optional, so the local one no longer holds
    // the key when its destructor runs.
    return bundle;
}

} // namespace corvel
