#pragma once

#include <cstdint>

namespace corvel::platform::appended_signature {

// The signature block that ends a signed file, as the system's signature sits
// inside a signed program:
//   signed bytes | CMS SignedData (DER, detached, over the signed bytes)
//   | RFC 3161 time-stamp token (DER, over the CMS signer's signature value;
//     may be absent) | trailer
// The trailer is the CMS length and the token length, each four bytes big
// endian, then the eight bytes of `kMagic`.
inline constexpr char kMagic[8] = { 'K', 'Y', 'S', 'I', 'G', 'N', '0', '1' };
inline constexpr int kTrailerBytes = 16;
// Far above any real signature with its chain; a claim beyond it is refused
// unread.
inline constexpr std::uint32_t kMaxPartBytes = 1024 * 1024;

} // namespace corvel::platform::appended_signature
