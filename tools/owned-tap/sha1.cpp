/*
 * Computes a SHA-1 digest in one call, with no state kept between calls. The message is copied and
 * padded to whole 64-byte blocks, and each block is spread over 80 words and mixed into five
 * running words, which are written out high byte first.
 */
#include "tools/owned-tap/sha1.h"

#include <vector>

namespace corvel::ownedtap {

namespace {
// The count must be 1 to 31, as a shift by 32 is undefined; the calls here pass 1, 5 and 30.
std::uint32_t rotateLeft(std::uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}
} // namespace

std::array<std::uint8_t, 20> sha1(std::string_view data)
{
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::vector<std::uint8_t> message(data.begin(), data.end());
    const std::uint64_t bitLength = std::uint64_t(data.size()) * 8;
    message.push_back(0x80);
    // Leaves 8 bytes of the last block for the length: 3 bytes of data fill one block, while 56 no
    // longer fit and take two.
    while (message.size() % 64 != 56)
        message.push_back(0);
    for (int shift = 56; shift >= 0; shift -= 8)
        message.push_back(std::uint8_t(bitLength >> shift));

    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const std::uint8_t *p = &message[block + std::size_t(i) * 4];
            w[i] = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
        }
        for (int i = 16; i < 80; ++i)
            w[i] = rotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const std::uint32_t next = rotateLeft(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotateLeft(b, 30);
            b = a;
            a = next;
        }
        // The unsigned sums wrap at 32 bits, which the algorithm relies on.
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<std::uint8_t, 20> digest{};
    // Byte 5 is h[1] shifted right by 16, the second highest byte of the second word.
    for (int i = 0; i < 20; ++i)
        digest[std::size_t(i)] = std::uint8_t(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

} // namespace corvel::ownedtap
