// The kill switch's allowed ranges, one per line.
#include <QStringList>

#include "fuzzsupport.h"
#include "service/network/killswitch/allowedrange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QString text = kyfuzz::text(data, size);
    corvel::isValidAllowedRange(text);
    for (const QString &line : text.split(QChar(u'\n')))
        corvel::isValidAllowedRange(line);
    return 0;
}
