// One rtnetlink message as the network watcher reads it from the kernel:
// whether it is a change of the machine's network.
#include "fuzzsupport.h"
#include "platform/watch/netlinkchanges.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QHash<int, bool> known;
    const QByteArray message(reinterpret_cast<const char *>(data), qsizetype(size));
    corvel::platform::NetlinkChanges::isChange(message, [](int index) { return index % 2 == 1; }, known);
    corvel::platform::NetlinkChanges::isChange(message, [](int) { return false; }, known);
    return 0;
}
