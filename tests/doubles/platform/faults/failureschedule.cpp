#include "tests/doubles/platform/faults/failureschedule.h"

namespace corvel::platform {

void FailureSchedule::failOn(const std::string &operation, int occurrence, std::uint32_t error)
{
    m_planned[{operation, occurrence}] = error;
}

void FailureSchedule::failNext(const std::string &operation, std::uint32_t error)
{
    // With three calls counted so far, this plans occurrence 4.
    failOn(operation, calls(operation) + 1, error);
}

void FailureSchedule::failAlways(const std::string &operation, std::uint32_t error)
{
    m_always[operation] = error;
}

void FailureSchedule::clear()
{
    // The counts in m_calls stay, so an occurrence given to failOn() afterwards still includes the
    // calls counted before.
    m_planned.clear();
    m_always.clear();
}

std::uint32_t FailureSchedule::next(std::string_view operation)
{
    if (m_planned.empty() && m_always.empty())
        return 0;
    auto counted = m_calls.find(operation);
    if (counted == m_calls.end())
        counted = m_calls.emplace(std::string(operation), 0).first;
    const int occurrence = ++counted->second;
    if (!m_always.empty()) {
        if (const auto always = m_always.find(operation); always != m_always.end())
            return always->second;
    }
    if (m_planned.empty())
        return 0;
    // The entry can stay in the map: the count only rises, so one occurrence strikes once.
    const auto planned = m_planned.find({std::string(operation), occurrence});
    return planned == m_planned.end() ? 0 : planned->second;
}

int FailureSchedule::calls(std::string_view operation) const
{
    const auto found = m_calls.find(operation);
    return found == m_calls.end() ? 0 : found->second;
}

} // namespace corvel::platform
