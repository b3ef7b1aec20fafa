// The decoded payload of one scanned QR code.
#include "client/config/import/configextractor.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const corvel::ConfigExtractor extractor(&kyfuzz::nextName);
    extractor.extractFromQr(kyfuzz::bytes(data, size));
    return 0;
}
