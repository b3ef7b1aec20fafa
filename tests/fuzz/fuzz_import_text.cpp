// Pasted text through the whole import recognition: keys, links, records,
// native profiles and backups.
#include "client/config/import/configextractor.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const corvel::ConfigExtractor extractor(&kyfuzz::nextName);
    extractor.extractFromData(kyfuzz::text(data, size), QString());
    return 0;
}
