// A line of the proxy core's log, classified and read for its phase.
#include <QByteArrayList>

#include "fuzzsupport.h"
#include "service/xray/corelogclassifier.h"
#include "service/xray/phaseline.h"

using namespace corvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QByteArray bytes = kyfuzz::bytes(data, size);
    for (const QByteArray &line : bytes.split('\n')) {
        classifyCoreLogLine(line);
        const PhaseLine phase = parsePhaseLine(line);
        Q_UNUSED(phase);
    }
    return 0;
}
