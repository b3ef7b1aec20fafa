#pragma once

#include <QString>

namespace corvel {

// The system's flush of its resolver cache, loaded from the DNS client
// library in the system folder.
class ResolverCache
{
public:
    enum class FlushResult {
        Flushed,
        Failed,
        Missing, // the library or its flush function is not there
        NothingCached, // the machine keeps no cache: nothing is stale
    };

    virtual ~ResolverCache() = default;

    virtual FlushResult flush(const QString &systemDirectory) = 0;
};

} // namespace corvel
