// vmess:// links in URI form.
#include "client/config/sharelinks/vmessurilinkparser.h"
#include "fuzzsupport.h"

// Makes one parser call per input and returns 0 whether or not the link was accepted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    QString name;
    QString error;
    corvel::parseVmessUriLink(kyfuzz::text(data, size), name, error);
    return 0;
}
