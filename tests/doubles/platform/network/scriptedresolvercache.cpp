/*
 * Counts each flush, failed ones included, and repeats the set result.
 */
#include "tests/doubles/platform/network/scriptedresolvercache.h"

namespace corvel {

platform::Result<bool> ScriptedResolverCache::flush()
{
    ++m_flushCount;
    return m_result;
}

} // namespace corvel
