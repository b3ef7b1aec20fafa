// vmess:// links carrying Base64 JSON.
#include "client/config/sharelinks/vmesslinkparser.h"
#include "fuzzsupport.h"

// Passes the raw input straight to the parser, so the fuzzer must produce any Base64 itself.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    QString name;
    QString error;
    corvel::parseVmessLink(kyfuzz::text(data, size), name, error);
    return 0;
}
