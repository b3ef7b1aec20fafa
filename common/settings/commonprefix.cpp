#include "common/settings/commonprefix.h"

#include <algorithm>
#include <cstring>

namespace corvel {

qsizetype commonPrefixLength(QByteArrayView a, QByteArrayView b)
{
    // Whole stretches are compared with memcmp, which runs many bytes a step;
    // only the stretch that differs is searched byte by byte.
    constexpr qsizetype kStretch = 4096;
    const qsizetype length = std::min(a.size(), b.size());
    qsizetype same = 0;
    while (same + kStretch <= length && std::memcmp(a.data() + same, b.data() + same, kStretch) == 0)
        same += kStretch;
    while (same < length && a[same] == b[same])
        ++same;
    return same;
}

} // namespace corvel
