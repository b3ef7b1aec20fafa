/*
 * Remembers the last prefix, plaintext, key, IV and result, so that the next call can encrypt from
 * the first changed block on.
 */
#include "common/settings/prefixreusingencryptor.h"

#include "common/settings/commonprefix.h"
#include "common/settings/cryptoutils.h"

namespace {
constexpr qsizetype kCipherBlockSize = 16;
} // namespace

QByteArray PrefixReusingEncryptor::encryptBehind(QByteArrayView prefix, const QByteArray &plaintext,
                                                 const QByteArray &key, const QByteArray &iv)
{
    // Whole blocks count: 40 equal bytes give 40 / 16 = 2 blocks, and the partly equal third is
    // encrypted again.
    qsizetype reusedBlocks = 0;
    if (!m_result.isEmpty() && m_prefix == prefix && m_key == key && m_iv == iv)
        reusedBlocks = corvel::commonPrefixLength(plaintext, m_plaintext) / kCipherBlockSize;

    QByteArray result;
    if (reusedBlocks == 0) {
        result = CryptoUtils::encryptAes256CbcBehind(prefix, plaintext, key, iv);
    } else {
        // The chain goes on from the last block kept, as it would have had
        // the whole value been encrypted again.
        const qsizetype kept = prefix.size() + reusedBlocks * kCipherBlockSize;
        // With a 4-byte prefix and 2 reused blocks, kept is 36 and the chain is bytes 20 to 35,
        // the last ciphertext block kept.
        const QByteArray chain = m_result.sliced(kept - kCipherBlockSize, kCipherBlockSize);
        result = CryptoUtils::encryptAes256CbcBehind(QByteArrayView(m_result).first(kept),
                                                     plaintext.sliced(reusedBlocks * kCipherBlockSize), key, chain);
    }
    // An empty result means failure; the next call then starts from scratch.
    if (result.isEmpty()) {
        forget();
        return {};
    }
    m_prefix = prefix.toByteArray();
    m_plaintext = plaintext;
    m_result = result;
    m_key = key;
    m_iv = iv;
    return result;
}

void PrefixReusingEncryptor::forget()
{
    m_prefix.clear();
    m_plaintext.clear();
    m_result.clear();
    m_key.clear();
    m_iv.clear();
}
