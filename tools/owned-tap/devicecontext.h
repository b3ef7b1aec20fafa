#pragma once

#include "platform/devices/devicelayer.h"
#include "tools/owned-tap/ownerrecord.h"

#include <chrono>
#include <functional>

namespace corvel::ownedtap {

using Sleeper = std::function<void(std::chrono::milliseconds)>;
// Told the name of each durable step right after it is made (test builds end
// the process there).
using DurableStepHook = std::function<void(const char *step)>;

// What the device routines work with: the device layer, the store of the
// owner record, the wait between GUID queries, and the record that the
// creation hook stamps while one creation runs.
struct DeviceContext
{
    platform::DeviceLayer &devices;
    const OwnerRecordStore &ownerRecords;
    Sleeper sleep;
    OwnerRecord *boundRecord = nullptr;
    DurableStepHook durableStep;
};

inline void reachedDurableStep(const DeviceContext &context, const char *step)
{
    if (context.durableStep)
        context.durableStep(step);
}

// Binds a record to the creation hook for one scope.
class BoundOwnerRecord
{
public:
    BoundOwnerRecord(DeviceContext &context, OwnerRecord &record)
        : m_context(context)
    {
        m_context.boundRecord = &record;
    }
    ~BoundOwnerRecord() { m_context.boundRecord = nullptr; }
    BoundOwnerRecord(const BoundOwnerRecord &) = delete;
    BoundOwnerRecord &operator=(const BoundOwnerRecord &) = delete;

private:
    DeviceContext &m_context;
};

} // namespace corvel::ownedtap
