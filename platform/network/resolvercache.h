#pragma once

#include <QString>

#include "platform/faults/result.h"

namespace corvel {

// The flush of the machine's resolver cache.
class ResolverCache
{
public:
    virtual ~ResolverCache() = default;

    // Whether a cache was flushed: false when the machine keeps none, so
    // nothing is stale; else the call that failed and why.
    virtual platform::Result<bool> flush() = 0;
};

} // namespace corvel
