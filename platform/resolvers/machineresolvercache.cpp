/*
 * Passes a cache flush to the resolver target the machine offers; where none may be touched, the
 * answer is false rather than a failure.
 */
#include "platform/resolvers/machineresolvercache.h"

#include "platform/resolvers/machineresolvers.h"

namespace corvel {

platform::Result<bool> MachineResolverCache::flush()
{
    MachineResolvers *resolvers = MachineResolvers::system();
    if (!resolvers)
        return false;
    return resolvers->flush();
}

MachineResolverCache &MachineResolverCache::instance()
{
    static MachineResolverCache cache;
    return cache;
}

} // namespace corvel
