// vpn:// keys as a user pastes them: decoded within the payload limits.
#include "common/vpnkey/vpnkey.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const corvel::DecodedVpnKey key = corvel::decodeVpnKey(kyfuzz::text(data, size));
    if (key.tooLarge && !key.payload.isEmpty())
        __builtin_trap();
    corvel::decodeVpnKeyBytes(kyfuzz::bytes(data, size));
    return 0;
}
