#pragma once

#include "platform/system/processlist.h"

namespace corvel {

// A fixed process snapshot, for tests.
class InMemoryProcessList : public ProcessList
{
public:
    explicit InMemoryProcessList(ProcessSnapshot snapshot) : m_snapshot(std::move(snapshot)) {}
    ProcessSnapshot snapshot() const override { return m_snapshot; }

private:
    ProcessSnapshot m_snapshot;
};

} // namespace corvel
