// The kill switch's allowed ranges, one per line, also counted together as
// the list they make.
#include <QStringList>

#include "fuzzsupport.h"
#include "service/network/killswitch/allowedrange.h"
#include "service/network/killswitch/ipv4coverage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QString text = kyfuzz::text(data, size);
    corvel::isValidAllowedRange(text);
    const QStringList lines = text.split(QChar(u'\n'));
    for (const QString &line : lines) {
        corvel::isValidAllowedRange(line);
        corvel::allowedRangeSpan(line);
        corvel::isUnicastIpv4Address(line);
    }
    corvel::Ipv4Coverage coverage;
    coverage.add(lines);
    coverage.coversHalfTheSpace();
    return 0;
}
