// A run of scanned QR payloads, one per line, collected into a series and
// imported once complete.
#include "client/config/import/configextractor.h"
#include "client/config/import/qrchunkseries.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    corvel::QrChunkSeries series;
    const QList<QByteArray> payloads = kyfuzz::bytes(data, size).split('\n');
    for (const QByteArray &payload : payloads) {
        series.addPayload(payload);
        if (series.receivedCount() > series.expectedCount())
            __builtin_trap();
    }
    if (series.isComplete()) {
        const corvel::ConfigExtractor extractor(&kyfuzz::nextName);
        extractor.extractFromQrSeries(series);
    } else if (!series.data().isEmpty()) {
        __builtin_trap();
    }
    return 0;
}
