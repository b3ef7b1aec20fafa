#pragma once

#include "platform/system/processlist.h"

namespace corvel {

// A fixed process snapshot, or a failure to take one, for tests.
class InMemoryProcessList : public ProcessList
{
public:
    explicit InMemoryProcessList(platform::Result<QStringList> snapshot) : m_snapshot(std::move(snapshot)) {}
    platform::Result<QStringList> snapshot() const override { return m_snapshot; }

private:
    platform::Result<QStringList> m_snapshot;
};

} // namespace corvel
