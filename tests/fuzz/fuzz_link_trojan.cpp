// trojan:// share links.
#include "client/config/sharelinks/trojanlinkparser.h"
#include "fuzzsupport.h"

// Hands the input to the parser as text; its result goes unchecked, so refusal passes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    QString name;
    QString error;
    corvel::parseTrojanLink(kyfuzz::text(data, size), name, error);
    return 0;
}
