// The owned adapter tool's command line: the input's NUL-separated parts
// are its arguments.
#include <QByteArray>
#include <QList>

#include <vector>

#include "fuzzsupport.h"
#include "tools/owned-tap/ownedtapcommand.h"
#include "tools/owned-tap/stageerror.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = kyfuzz::bytes(data, size).split('\0');
    std::vector<const char *> argv { "KestrelYard-owned-tap" };
    for (const QByteArray &part : parts)
        argv.push_back(part.constData());
    argv.push_back(nullptr);
    // A refusal is a stage error, which the tool reports and exits on.
    try {
        corvel::ownedtap::parseOwnedTapCommand(int(argv.size() - 1), argv.data());
    } catch (const corvel::ownedtap::StageError &) {
    }
    return 0;
}
