/*
 * Judges the signature block at the end of a file, reading through the caller's descriptor.
 * check() finds the parts from the trailer, parses the CMS, has OpenSSL hash the signed range
 * through a BIO over the descriptor, and then judges the signer's chain and key usage itself. A
 * time-stamp token, when there is one, is checked against the first signer's signature value and
 * reported as a counter signer. One certificate store, filled from the trust files and demanding
 * revocation lists, serves both chains. A file without a readable block gives the report as it was
 * constructed.
 */
#include "platform/codesigning/appendedsignaturecheck.h"

#include "platform/codesigning/appendedsignatureblock.h"

#include <QByteArray>
#include <QFile>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace corvel::platform {

namespace {

using Signer = CodeSignatureReport::Signer;

// Turns an OpenSSL free function into a unique_ptr deleter, so early returns release what they
// hold.
template<auto Free>
struct Freeing
{
    template<class T>
    void operator()(T *object) const
    {
        Free(object);
    }
};
using StorePointer = std::unique_ptr<X509_STORE, Freeing<X509_STORE_free>>;
using CmsPointer = std::unique_ptr<CMS_ContentInfo, Freeing<CMS_ContentInfo_free>>;
using Pkcs7Pointer = std::unique_ptr<PKCS7, Freeing<PKCS7_free>>;
using BioPointer = std::unique_ptr<BIO, Freeing<BIO_free>>;
using StoreContextPointer = std::unique_ptr<X509_STORE_CTX, Freeing<X509_STORE_CTX_free>>;
using TsContextPointer = std::unique_ptr<TS_VERIFY_CTX, Freeing<TS_VERIFY_CTX_free>>;

// Drops the stack and a reference to each certificate in it, as the result of a get1 call needs.
void freeCertificates(STACK_OF(X509) *certificates)
{
    sk_X509_pop_free(certificates, X509_free);
}
using CertificatesPointer = std::unique_ptr<STACK_OF(X509), Freeing<freeCertificates>>;

// Reads exactly length bytes or fails: short reads are continued, and reaching the file's end
// before the last byte is a failure. pread leaves the descriptor's own position alone.
bool readFully(int descriptor, char *out, qint64 length, qint64 offset)
{
    while (length > 0) {
        const ssize_t count = ::pread(descriptor, out, size_t(length), off_t(offset));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        out += count;
        length -= count;
        offset += count;
    }
    return true;
}

// For example, 00 00 05 DC gives 0x05DC, 1500.
quint32 bigEndian(const unsigned char *bytes)
{
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | quint32(bytes[3]);
}

// A source of the signed bytes read straight from the held descriptor with
// pread, so the whole file never sits in memory.
struct HeldRange
{
    int descriptor;
    qint64 offset;
    qint64 end;
};

// Gives at most the bytes left before end, so the CMS, token and trailer never enter the digest. 0
// means the end, -1 a read error; a file cut short in the meantime also ends here, early.
int readHeldRange(BIO *bio, char *out, int length)
{
    auto *range = static_cast<HeldRange *>(BIO_get_data(bio));
    const qint64 left = range->end - range->offset;
    if (left <= 0 || length <= 0)
        return 0;
    ssize_t count;
    do
        count = ::pread(range->descriptor, out, size_t(std::min<qint64>(length, left)), off_t(range->offset));
    while (count < 0 && errno == EINTR);
    if (count <= 0)
        return count == 0 ? 0 : -1;
    range->offset += count;
    return int(count);
}

long controlHeldRange(BIO *bio, int command, long, void *)
{
    auto *range = static_cast<HeldRange *>(BIO_get_data(bio));
    switch (command) {
    case BIO_CTRL_EOF:
        return range->offset >= range->end;
    case BIO_CTRL_FLUSH:
        return 1;
    default:
        return 0;
    }
}

const BIO_METHOD *heldRangeMethod()
{
    // Made once and kept for the process, as each BIO_get_new_index call uses up a type number.
    static BIO_METHOD *method = [] {
        BIO_METHOD *created = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "held file range");
        BIO_meth_set_read(created, readHeldRange);
        BIO_meth_set_ctrl(created, controlHeldRange);
        BIO_meth_set_create(created, [](BIO *bio) {
            // OpenSSL refuses reads from a BIO that is not marked as initialised.
            BIO_set_init(bio, 1);
            return 1;
        });
        return created;
    }();
    return method;
}

StorePointer makeStore(const QStringList &trustFiles)
{
    StorePointer store(X509_STORE_new());
    if (!store)
        return store;
    // A missing or broken file leaves its anchors out: nothing it would have
    // vouched for is trusted.
    for (const QString &file : trustFiles)
        X509_STORE_load_file(store.get(), QFile::encodeName(file).constData());
    // Every certificate of a chain needs a current revocation list, so the trust files must hold
    // the lists too; without one the chain fails.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    return store;
}

// Length of the verified chain, both ends included (signer, intermediate and root give 3), or 0
// when none verifies. A purpose of 0 sets no purpose.
int verifiedChainLength(X509_STORE *store, X509 *certificate, STACK_OF(X509) *untrusted, int purpose)
{
    StoreContextPointer context(X509_STORE_CTX_new());
    if (!context || !certificate || X509_STORE_CTX_init(context.get(), store, certificate, untrusted) != 1)
        return 0;
    if (purpose != 0)
        X509_STORE_CTX_set_purpose(context.get(), purpose);
    if (X509_verify_cert(context.get()) != 1)
        return 0;
    return sk_X509_num(X509_STORE_CTX_get0_chain(context.get()));
}

bool isForCodeSigning(X509 *certificate)
{
    // The flag is tested first because OpenSSL reports every usage as allowed when the extension
    // is absent.
    return (X509_get_extension_flags(certificate) & EXFLAG_XKUSAGE) != 0
           && (X509_get_extended_key_usage(certificate) & XKU_CODE_SIGN) != 0;
}

QString commonName(X509 *certificate)
{
    X509_NAME *name = certificate ? X509_get_subject_name(certificate) : nullptr;
    const int index = name ? X509_NAME_get_index_by_NID(name, NID_commonName, -1) : -1;
    if (index < 0)
        return {};
    unsigned char *utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
    if (length < 0)
        return {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(utf8), length);
    OPENSSL_free(utf8);
    return text;
}

// The time-stamp token must be a valid RFC 3161 token over the signer's
// signature value, signed by a time-stamp authority with a trusted chain.
Signer checkTimeStamp(X509_STORE *store, const QByteArray &der, const ASN1_OCTET_STRING *signatureValue)
{
    Signer counter;
    const auto *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    Pkcs7Pointer token(d2i_PKCS7(nullptr, &cursor, long(der.size())));
    if (!token || !signatureValue || PKCS7_type_is_signed(token.get()) == 0)
        return counter;

    TsContextPointer context(TS_VERIFY_CTX_new());
    if (!context)
        return counter;
    // TS_VFY_DATA hashes the signature value and compares it with the token's imprint, which ties
    // the token to this signature.
    TS_VERIFY_CTX_set_flags(context.get(), TS_VFY_VERSION | TS_VFY_SIGNATURE | TS_VFY_DATA);
    TS_VERIFY_CTX_set_data(context.get(), BIO_new_mem_buf(signatureValue->data, signatureValue->length));
    // The context releases its store when freed, so it gets a reference of its own.
    X509_STORE_up_ref(store);
    TS_VERIFY_CTX_set_store(context.get(), store);
    const bool verified = TS_RESP_verify_token(context.get(), token.get()) == 1;

    // The stack has to be freed here but its certificates stay the token's, hence sk_X509_free and
    // not a pop_free.
    STACK_OF(X509) *signers = PKCS7_get0_signers(token.get(), nullptr, 0);
    X509 *authority = signers && sk_X509_num(signers) > 0 ? sk_X509_value(signers, 0) : nullptr;
    // Name and chain are filled in even when the token fails, so the report can say whose it was.
    counter.commonName = commonName(authority);
    counter.chainLength = verifiedChainLength(store, authority, token->d.sign->cert, X509_PURPOSE_TIMESTAMP_SIGN);
    sk_X509_free(signers);
    counter.hasError = !verified || counter.chainLength == 0;
    return counter;
}

} // namespace

AppendedSignatureCheck::AppendedSignatureCheck(const QStringList &trustFiles) : m_trustFiles(trustFiles)
{
}

AppendedSignatureCheck::AppendedSignatureCheck()
    : AppendedSignatureCheck(QStringList { QStringLiteral(KY_UPDATE_SIGNING_TRUST) })
{
}

CodeSignatureReport AppendedSignatureCheck::check(const QString &, int descriptor) const
{
    using namespace appended_signature;
    CodeSignatureReport report;
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_size < kTrailerBytes)
        return report;
    const qint64 fileBytes = status.st_size;
    unsigned char trailer[kTrailerBytes];
    if (!readFully(descriptor, reinterpret_cast<char *>(trailer), kTrailerBytes, fileBytes - kTrailerBytes)
        || std::memcmp(trailer + 8, kMagic, sizeof kMagic) != 0)
        return report;
    const quint32 cmsBytes = bigEndian(trailer);
    const quint32 tokenBytes = bigEndian(trailer + 4);
    // A token length of 0 means no token, but the CMS must be there. The lengths come from the
    // file, so they are bounded before memory is taken for them.
    if (cmsBytes == 0 || cmsBytes > kMaxPartBytes || tokenBytes > kMaxPartBytes
        || qint64(cmsBytes) + tokenBytes + kTrailerBytes > fileBytes)
        return report;
    // In a file of 10000 bytes with a CMS of 1500 and a token of 500, the signed bytes are 0 to
    // 7983, the CMS starts at 7984, the token at 9484 and the trailer at 9984.
    const qint64 signedBytes = fileBytes - kTrailerBytes - tokenBytes - cmsBytes;
    QByteArray cmsDer(qsizetype(cmsBytes), Qt::Uninitialized);
    QByteArray tokenDer(qsizetype(tokenBytes), Qt::Uninitialized);
    if (!readFully(descriptor, cmsDer.data(), cmsBytes, signedBytes)
        || !readFully(descriptor, tokenDer.data(), tokenBytes, signedBytes + cmsBytes))
        return report;

    const auto *cursor = reinterpret_cast<const unsigned char *>(cmsDer.constData());
    CmsPointer cms(d2i_CMS_ContentInfo(nullptr, &cursor, long(cmsDer.size())));
    // An attached CMS would bring its own content; the signature has to be over the file's bytes.
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed || CMS_is_detached(cms.get()) != 1)
        return report;
    STACK_OF(CMS_SignerInfo) *signerInfos = CMS_get0_SignerInfos(cms.get());
    if (!signerInfos || sk_CMS_SignerInfo_num(signerInfos) < 1)
        return report;

    StorePointer store = makeStore(m_trustFiles);
    if (!store) {
        report.trust = Failure::refused("X509_STORE", "the trust anchors or revocation lists cannot be read");
        return report;
    }
    // Matches the embedded certificates to the signers; before this, CMS_SignerInfo_get0_algs
    // would give no certificate.
    CMS_set1_signers_certs(cms.get(), nullptr, 0);
    CMS_SignerInfo *first = sk_CMS_SignerInfo_value(signerInfos, 0);
    X509 *signerCertificate = nullptr;
    CMS_SignerInfo_get0_algs(first, nullptr, &signerCertificate, nullptr, nullptr);

    // The signature over the signed bytes; the chain is judged below, for
    // code signing rather than mail.
    HeldRange range { descriptor, 0, signedBytes };
    BioPointer content(BIO_new(heldRangeMethod()));
    bool intact = false;
    if (content) {
        BIO_set_data(content.get(), &range);
        // CMS_BINARY keeps line endings as they are; the other flag leaves the chain to
        // verifiedChainLength.
        intact = CMS_verify(cms.get(), nullptr, store.get(), content.get(), nullptr,
                            CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY)
                 == 1;
    }

    Signer signer;
    signer.commonName = commonName(signerCertificate);
    const CertificatesPointer included(CMS_get1_certs(cms.get()));
    signer.chainLength = verifiedChainLength(store.get(), signerCertificate, included.get(), 0);
    const bool codeSigning = signerCertificate && isForCodeSigning(signerCertificate);
    signer.hasError = !intact || signer.chainLength == 0 || !codeSigning;
    report.firstSigner = signer;
    // The first reason that applies is the one named; trust succeeds exactly when signer.hasError
    // is false.
    if (!intact)
        report.trust = Failure::refused("CMS_verify", "the signature does not match the signed bytes");
    else if (signer.chainLength == 0)
        report.trust = Failure::refused("X509_verify_cert", "the signer's chain does not end at a trust anchor");
    else if (!codeSigning)
        report.trust = Failure::refused("X509_check_purpose", "the signer's certificate is not for code signing");
    else
        report.trust = Status();

    // The token's outcome goes into the counter signer alone and leaves trust as set above.
    if (tokenBytes > 0)
        report.counterSigners.append(checkTimeStamp(store.get(), tokenDer, CMS_SignerInfo_get0_signature(first)));
    return report;
}

} // namespace corvel::platform
