#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Encrypts a value again after it changed, keeping the ciphertext of the
// blocks in front of its first change. Under one key and IV, CBC's block i
// depends only on the plaintext's blocks 0..i, so those blocks come out the
// same, and the result is byte for byte what a fresh encryption gives. An
// import appends to the end of the server list: of its megabyte only the
// tail is encrypted again.
//
// It keeps the last plaintext and result, in memory only.
class PrefixReusingEncryptor
{
public:
    // `prefix` followed by the AES-256-CBC ciphertext of `plaintext`, as
    // CryptoUtils::encryptAes256CbcBehind gives it; empty on any failure.
    QByteArray encryptBehind(QByteArrayView prefix, const QByteArray &plaintext, const QByteArray &key,
                             const QByteArray &iv);
    // Nothing is reused by the next call.
    void forget();

private:
    QByteArray m_prefix;
    QByteArray m_plaintext;
    QByteArray m_result;
    QByteArray m_key;
    QByteArray m_iv;
};
