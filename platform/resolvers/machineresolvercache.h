#pragma once

#include "platform/network/resolvercache.h"

namespace corvel {

// The flush of the machine's resolver cache: resolved's where it runs; a
// machine without a resolver daemon keeps no cache, which says so.
class MachineResolverCache : public ResolverCache
{
public:
    platform::Result<bool> flush() override;

    static MachineResolverCache &instance();
};

} // namespace corvel
