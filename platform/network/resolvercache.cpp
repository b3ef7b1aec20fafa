/*
 * Answers a flush with the held result, counting the calls and keeping the last directory; one
 * instance serves the process.
 */
#include "platform/network/resolvercache.h"

namespace corvel {

ResolverCache &ResolverCache::system()
{
    static ScriptedResolverCache cache;
    return cache;
}

ResolverCache::FlushResult ScriptedResolverCache::flush(const QString &systemDirectory)
{
    ++m_flushCount;
    m_lastSystemDirectory = systemDirectory;
    return m_result;
}

} // namespace corvel
