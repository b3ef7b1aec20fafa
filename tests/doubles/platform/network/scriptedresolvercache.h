#pragma once

#include "platform/network/resolvercache.h"

namespace corvel {

// A resolver cache whose flush answers as told and counts the calls.
class ScriptedResolverCache : public ResolverCache
{
public:
    platform::Result<bool> flush() override;

    void setResult(const platform::Result<bool> &result) { m_result = result; }
    int flushCount() const { return m_flushCount; }

private:
    platform::Result<bool> m_result = true;
    int m_flushCount = 0;
};

} // namespace corvel
