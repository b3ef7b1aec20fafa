// ssd:// subscription links with their server lists.
#include "client/config/sharelinks/ssdlinkparser.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    QString group;
    QStringList messages;
    corvel::parseSsdLink(kyfuzz::text(data, size), group, messages);
    return 0;
}
