#pragma once

#include <QByteArray>
#include <QByteArrayView>

// AES-256-CBC and random bytes over OpenSSL's libcrypto. Every failure is
// logged and answered with an empty array.
class CryptoUtils
{
public:
    // key: exactly 32 bytes; iv: at least 16 bytes, of which the first 16 are used.
    static QByteArray encryptAes256Cbc(const QByteArray &plaintext, const QByteArray &key, const QByteArray &iv);
    // The prefix followed by the ciphertext, in one array (megabytes are not
    // copied again to put them behind a few bytes); empty on failure.
    static QByteArray encryptAes256CbcBehind(QByteArrayView prefix, const QByteArray &plaintext,
                                             const QByteArray &key, const QByteArray &iv);
    static QByteArray decryptAes256Cbc(const QByteArray &ciphertext, const QByteArray &key, const QByteArray &iv);
    static QByteArray generateRandomBytes(int count);
};
