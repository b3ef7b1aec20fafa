/*
 * Encrypts and decrypts with AES-256 in CBC mode and draws random bytes, all through OpenSSL. The
 * public cipher methods are thin calls of runAes256Cbc, which takes its OpenSSL functions from a
 * Direction and runs init, update and final in that order. Nothing is kept between calls, as each
 * one makes and frees its own cipher context. Decrypting an encrypted empty text also gives an
 * empty array, the same answer as a failure.
 */
#include "common/settings/cryptoutils.h"

#include <QDebug>

#include <algorithm>
#include <memory>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constexpr int kKeySize = 32;
constexpr int kIvSize = 16;
constexpr int kBlockSize = 16;

QString latestOpenSslError()
{
    char text[256] = {};
    // Takes the oldest entry off this thread's OpenSSL error queue, so each call uses up one
    // error.
    ERR_error_string_n(ERR_get_error(), text, sizeof(text));
    return QString::fromLatin1(text);
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The encrypt and decrypt directions differ only in OpenSSL's entry points
// and in the words of the log lines.
struct Direction
{
    const char *name;
    int (*init)(EVP_CIPHER_CTX *, const EVP_CIPHER *, ENGINE *, const unsigned char *, const unsigned char *);
    int (*update)(EVP_CIPHER_CTX *, unsigned char *, int *, const unsigned char *, int);
    int (*final)(EVP_CIPHER_CTX *, unsigned char *, int *);
    const char *initName;
    const char *updateName;
    const char *finalName;
};

const Direction kEncrypt{"encryptAes256Cbc", EVP_EncryptInit_ex, EVP_EncryptUpdate, EVP_EncryptFinal_ex,
                         "EVP_EncryptInit_ex", "EVP_EncryptUpdate", "EVP_EncryptFinal_ex"};
const Direction kDecrypt{"decryptAes256Cbc", EVP_DecryptInit_ex, EVP_DecryptUpdate, EVP_DecryptFinal_ex,
                         "EVP_DecryptInit_ex", "EVP_DecryptUpdate", "EVP_DecryptFinal_ex"};

// The output goes behind `prefix`, in the same array.
QByteArray runAes256Cbc(const Direction &direction, const QByteArray &input, const QByteArray &key,
                        const QByteArray &iv, QByteArrayView prefix = {})
{
    const auto fail = [&direction](const char *step) {
        qCritical().noquote() << QStringLiteral("CryptoUtils::%1 %2 failed:").arg(direction.name, step)
                              << latestOpenSslError();
        return QByteArray();
    };

    // OpenSSL gets bare pointers and reads 32 and 16 bytes from them; shorter arrays would be read
    // past their end.
    if (key.size() != kKeySize || iv.size() < kIvSize) {
        qCritical().noquote() << QStringLiteral("CryptoUtils::%1 invalid key/iv size").arg(direction.name)
                              << key.size() << iv.size();
        return {};
    }

    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context)
        return fail("EVP_CIPHER_CTX_new");
    if (direction.init(context.get(), EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                       reinterpret_cast<const unsigned char *>(iv.constData()))
        != 1)
        return fail(direction.initName);

    // Padding adds 1 to 16 bytes, so one spare block is enough. A prefix of 12 and a plaintext of
    // 20 bytes reserve 48; update writes 16, final another 16, and truncate leaves 44.
    QByteArray output(prefix.size() + input.size() + kBlockSize, Qt::Uninitialized);
    // The prefix is copied as it stands and is not encrypted.
    std::copy(prefix.begin(), prefix.end(), output.begin());
    auto *out = reinterpret_cast<unsigned char *>(output.data() + prefix.size());
    int updated = 0;
    if (direction.update(context.get(), out, &updated, reinterpret_cast<const unsigned char *>(input.constData()),
                         int(input.size()))
        != 1)
        return fail(direction.updateName);
    int finished = 0;
    // Writes the last block behind what update wrote. When decrypting, it checks the padding and
    // fails on input that is not a whole number of blocks, so output from update must not be
    // returned before this succeeds.
    if (direction.final(context.get(), out + updated, &finished) != 1)
        return fail(direction.finalName);

    output.truncate(prefix.size() + updated + finished);
    return output;
}

} // namespace

QByteArray CryptoUtils::encryptAes256Cbc(const QByteArray &plaintext, const QByteArray &key, const QByteArray &iv)
{
    return runAes256Cbc(kEncrypt, plaintext, key, iv);
}

QByteArray CryptoUtils::encryptAes256CbcBehind(QByteArrayView prefix, const QByteArray &plaintext,
                                              const QByteArray &key, const QByteArray &iv)
{
    return runAes256Cbc(kEncrypt, plaintext, key, iv, prefix);
}

QByteArray CryptoUtils::decryptAes256Cbc(const QByteArray &ciphertext, const QByteArray &key, const QByteArray &iv)
{
    return runAes256Cbc(kDecrypt, ciphertext, key, iv);
}

QByteArray CryptoUtils::generateRandomBytes(int count)
{
    // A count of 0 is an error here too, not a request for an empty array.
    if (count <= 0) {
        qCritical() << "CryptoUtils::generateRandomBytes invalid size" << count;
        return {};
    }
    QByteArray bytes(count, Qt::Uninitialized);
    // The array starts uninitialised, so it may be handed out only when RAND_bytes reports that it
    // filled it.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1) {
        qCritical().noquote() << "CryptoUtils::generateRandomBytes RAND_bytes failed:" << latestOpenSslError();
        return {};
    }
    return bytes;
}
