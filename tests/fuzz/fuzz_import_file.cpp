// A file the user opens: the first byte picks the file name it came with.
#include "client/config/import/configextractor.h"
#include "fuzzsupport.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    kyfuzz::ensureQtApp();
    static const QStringList names{"profile.ovpn", "wg0.conf", "client.json", "server.vpn", "backup.backup",
                                   "notes.txt"};
    const QString fileName = names.at(data[0] % names.size());
    const corvel::ConfigExtractor extractor(&kyfuzz::nextName);
    extractor.extractFromData(kyfuzz::text(data + 1, size - 1), fileName);
    return 0;
}
