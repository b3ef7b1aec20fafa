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

    // The cache of this machine: Linux keeps none per system, so it is a
    // ScriptedResolverCache that flushes successfully.
    static ResolverCache &system();
};

// A resolver cache whose flush answers as told and counts the calls.
class ScriptedResolverCache : public ResolverCache
{
public:
    FlushResult flush(const QString &systemDirectory) override;

    void setResult(FlushResult result) { m_result = result; }
    int flushCount() const { return m_flushCount; }
    QString lastSystemDirectory() const { return m_lastSystemDirectory; }

private:
    FlushResult m_result = FlushResult::Flushed;
    int m_flushCount = 0;
    QString m_lastSystemDirectory;
};

} // namespace corvel
