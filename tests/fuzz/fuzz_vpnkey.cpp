// vpn:// keys as a user pastes them: decoded within the payload limits.
#include "common/vpnkey/vpnkey.h"
#include "fuzzsupport.h"

namespace {

// The product's limits (1 MiB in, 16 MiB out) scaled down: the same paths
// and refusals, while a key that inflates to the limit costs a run a
// millisecond rather than most of a second, so mutations keep exploring.
constexpr corvel::PayloadLimits kLimits{64 << 10, 1 << 20};

void checkDecoded(const corvel::DecodedVpnKey &key)
{
    if ((key.tooLarge && !key.payload.isEmpty()) || key.payload.size() > kLimits.maxOutputBytes)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    checkDecoded(corvel::decodeVpnKey(kyfuzz::text(data, size), kLimits));
    checkDecoded(corvel::decodeVpnKeyBytes(kyfuzz::bytes(data, size), kLimits));
    return 0;
}
