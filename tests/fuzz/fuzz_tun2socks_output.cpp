// What tun2socks writes on its streams, read by its supervisor in the chunks
// it arrives in: the first byte sets where the input is cut into chunks.
#include "client/connection/xrayprotocol/tun2sockscountreader.h"
#include "client/connection/xrayprotocol/tun2socksoutputscanner.h"
#include "fuzzsupport.h"

using namespace corvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    if (size == 0)
        return 0;
    const qsizetype chunk = qsizetype(data[0] % 64) + 1;
    const QByteArray bytes = kyfuzz::bytes(data + 1, size - 1);
    Tun2SocksCountReader reader;
    Tun2SocksOutputScanner scanner;
    scanner.reset(QStringLiteral("tun2"));
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        const QByteArray piece = bytes.mid(at, chunk);
        reader.feed(piece);
        scanner.feed(piece, int(at / chunk) % 2);
    }
    return 0;
}
