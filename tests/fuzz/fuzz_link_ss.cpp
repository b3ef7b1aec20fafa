// ss:// share links, plain and SIP002.
#include "client/config/sharelinks/sslinkparser.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    QString name;
    QString error;
    corvel::parseSsLink(kyfuzz::text(data, size), name, error);
    return 0;
}
