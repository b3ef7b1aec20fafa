#include "platform/resolvers/machineresolvercache.h"

#include "platform/resolvers/machineresolvers.h"

namespace corvel {

ResolverCache::FlushResult MachineResolverCache::flush()
{
    MachineResolvers *resolvers = MachineResolvers::system();
    if (!resolvers)
        return FlushResult::NothingCached;
    switch (resolvers->flush()) {
    case MachineResolvers::FlushResult::Flushed: return FlushResult::Flushed;
    case MachineResolvers::FlushResult::Failed: return FlushResult::Failed;
    case MachineResolvers::FlushResult::NothingCached: return FlushResult::NothingCached;
    }
    return FlushResult::Failed;
}

MachineResolverCache &MachineResolverCache::instance()
{
    static MachineResolverCache cache;
    return cache;
}

} // namespace corvel
