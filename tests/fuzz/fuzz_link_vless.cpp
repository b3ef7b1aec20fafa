// vless:// share links.
#include "client/config/sharelinks/vlesslinkparser.h"
#include "fuzzsupport.h"

// Runs the parser once per input, with a fresh alias and error that nothing reads afterwards.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    QString alias;
    QString error;
    corvel::parseVlessLink(kyfuzz::text(data, size), alias, error);
    return 0;
}
