#include "client/config/import/importlimits.h"

namespace corvel {

bool exceedsImportInputLimit(const QString &text, const PayloadLimits &limits)
{
    // UTF-8 never takes fewer bytes than UTF-16 code units, so most texts are
    // judged without converting them.
    if (text.size() > limits.maxInputBytes)
        return true;
    if (text.size() * 3 <= limits.maxInputBytes)
        return false;
    return text.toUtf8().size() > limits.maxInputBytes;
}

} // namespace corvel
