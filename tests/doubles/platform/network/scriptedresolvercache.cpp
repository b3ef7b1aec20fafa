#include "tests/doubles/platform/network/scriptedresolvercache.h"

namespace corvel {

ResolverCache::FlushResult ScriptedResolverCache::flush(const QString &systemDirectory)
{
    ++m_flushCount;
    m_lastSystemDirectory = systemDirectory;
    return m_result;
}

} // namespace corvel
