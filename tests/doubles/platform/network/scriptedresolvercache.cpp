#include "tests/doubles/platform/network/scriptedresolvercache.h"

namespace corvel {

ResolverCache::FlushResult ScriptedResolverCache::flush()
{
    ++m_flushCount;
    return m_result;
}

} // namespace corvel
