/*
 * Zeroes the characters of a text or byte array in place through one shared routine, which skips
 * null or zero-sized memory.
 */
#include "service/privileged/secretwipe.h"

#include <openssl/crypto.h>

namespace corvel {

void wipeMemory(void *data, std::size_t size)
{
    if (data && size > 0)
        OPENSSL_cleanse(data, size);
}

void wipeText(QString &text)
{
    // On a shared text, data() would detach first, so the zeros would land in a new copy and the
    // old buffer would stay as it was.
    if (!text.isEmpty() && !text.isDetached())
        return;
    wipeMemory(text.data(), std::size_t(text.size()) * sizeof(QChar));
}

void wipeBytes(QByteArray &bytes)
{
    if (!bytes.isEmpty() && !bytes.isDetached())
        return;
    wipeMemory(bytes.data(), std::size_t(bytes.size()));
}

} // namespace corvel
