#pragma once

#include <QString>

namespace corvel {

// The flush of the machine's resolver cache.
class ResolverCache
{
public:
    enum class FlushResult {
        Flushed,
        Failed,
        NothingCached, // the machine keeps no cache: nothing is stale
    };

    virtual ~ResolverCache() = default;

    virtual FlushResult flush() = 0;
};

} // namespace corvel
