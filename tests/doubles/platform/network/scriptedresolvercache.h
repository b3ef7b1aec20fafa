#pragma once

#include "platform/network/resolvercache.h"

namespace corvel {

// A resolver cache whose flush answers as told and counts the calls.
class ScriptedResolverCache : public ResolverCache
{
public:
    FlushResult flush() override;

    void setResult(FlushResult result) { m_result = result; }
    int flushCount() const { return m_flushCount; }

private:
    FlushResult m_result = FlushResult::Flushed;
    int m_flushCount = 0;
};

} // namespace corvel
